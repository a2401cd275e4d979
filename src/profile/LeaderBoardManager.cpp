#include "profile/LeaderBoardManager.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/RunLong.h"
#include "platform/phone/Toast.h"
#include "platform/store/Prefs.h"
#include "profile/Avatars.h"
#include "profile/Balance.h"
#include "profile/FacebookLogin.h"
#include "profile/MenuCalls.h"
#include "profile/PlayerName.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"

namespace kel {

LeaderBoardManager* LeaderBoardManager::instance = nullptr;

namespace {

// What a save carries as the name when the stored one is missing or empty, as every reader takes it.
constexpr const char* kGuestName = "Guest";
constexpr const char* kSavesWait =
    "You are offline: your progress is kept on this device and goes online when the connection is back.";
constexpr const char* kSavesSent = "Your progress is saved online again.";

// The profile fields of a save, in the backend's order; "avatar" leads when the caller names it.
BackendRecord ProfileFields(int coinsDefault, int avatar, bool avatarFirst) {
  BackendRecord f = BackendRecord::object();
  if (avatarFirst) f[LeaderBoardManager::KEY_AVATAR] = std::to_string(avatar);
  f[LeaderBoardManager::KEY_COINS] = std::to_string(eng::Prefs::GetInt(keys::COINS, coinsDefault));
  if (!avatarFirst) f[LeaderBoardManager::KEY_AVATAR] = std::to_string(avatar);
  f[LeaderBoardManager::KEY_LEVEL] = std::to_string(eng::Prefs::GetInt(keys::LEVEL, 1));
  f[LeaderBoardManager::KEY_STRIKER] = std::to_string(eng::Prefs::GetInt(keys::STRIKER, 0));
  f[LeaderBoardManager::KEY_STRIKERS] = eng::Prefs::GetStringOr(keys::STRIKERS, "");
  f[LeaderBoardManager::KEY_GEMS] = std::to_string(eng::Prefs::GetInt(keys::GEMS, 0));
  f[LeaderBoardManager::KEY_TIME] =
      eng::Prefs::GetStringOr(keys::MASTER_STRIKE_TIME, keys::DEFAULT_MASTER_STRIKE_TIME);
  return f;
}

int StoredAvatar() { return eng::Prefs::GetInt(keys::AVATAR, 0); }

// The striker designs the run knows; without the settings object no index can be checked.
long long KnownStrikers() {
  auto* lm = LevelManager::getInstance();
  return lm ? static_cast<long long>(lm->strikers.size()) : 0;
}

// A tick count as stored: decimal digits only, within a 64-bit count.
bool IsTickCount(const std::string& s) {
  long long n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
  return !s.empty() && s[0] != '-' && ec == std::errc() && ptr == s.data() + s.size();
}

// "0:2:5": decimal indices of known strikers; the empty text owns none. A repeated index is owned
// once, so the list comes back with each index at its first place; nullopt for anything else.
std::optional<std::string> OwnedStrikerList(const std::string& s, long long known) {
  if (s.empty()) return s;
  std::vector<bool> seen(static_cast<size_t>(std::max(0LL, known)), false);
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(s.find(':', start), s.size());
    long long n = -1;
    auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + end, n, 10);
    if (end == start || ec != std::errc() || ptr != s.data() + end || n < 0 || n >= known)
      return std::nullopt;
    if (!seen[n]) out += (out.empty() ? "" : ":") + std::to_string(n);
    seen[n] = true;
    if (end == s.size()) return out;
    start = end + 1;
  }
}

// What a save carries of the balances and the owned strikers.
BackendRecord BalancesOf(const BackendRecord& fields) {
  BackendRecord b = BackendRecord::object();
  for (const char* key :
       {LeaderBoardManager::KEY_COINS, LeaderBoardManager::KEY_GEMS, LeaderBoardManager::KEY_STRIKERS}) {
    auto it = fields.find(key);
    b[key] = it == fields.end() ? BackendRecord() : *it;
  }
  return b;
}

BackendRecord StoredBalances() {
  return BalancesOf(ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false));
}

}  // namespace

void LeaderBoardManager::Awake() {
  kept_ = eng::KeepFirstInstance<LeaderBoardManager>(this, instance,
                                                     [this](LeaderBoardManager& s) { HandOverTo(s); });
  sync_.onAnswer = [this](const BackendResponse& r, bool kept) { OnSaveAnswer(r, kept); };
  sync_.onDrained = [this] { OnSavesDrained(); };
  if (kept_)
    balanceWatch_ = eng::PrefsWatch([this](const std::string& key) {
      if (key == keys::COINS || key == keys::GEMS || key == keys::STRIKERS || key.empty()) BalancesChanged();
    });
  // The game may have set the client up already when it installed it.
  if (!kept_ || eng::GameBackend::Get().Initialised()) return;
  const auto& d = eng::Deployment();
  eng::GameBackend::Get().Initialise(d.backendPublicKey, d.backendPrivateKey, d.backendEndpoint);
}

// The survivor takes this scene's labels and works the level out for them. The menu's controller
// wakes after the run-long objects, so it is asked about an owed level-up in the next frame, once
// it is up; asked now, it would clear the flag before its panel is found.
void LeaderBoardManager::HandOverTo(LeaderBoardManager& survivor) {
  survivor.dataLoaded = dataLoaded;
  survivor.xpText = xpText;
  survivor.levelText = levelText;
  survivor.logView = logView;
  survivor.titles = titles;
  survivor.states = states;
  survivor.selectedText = selectedText;
  survivor.listItem = listItem;
  survivor.parentContainer = parentContainer;
  survivor.avatars = avatars;
  survivor.loader = loader;
  survivor.playerName = playerName;
  survivor.playerRank = playerRank;
  survivor.playerPoint = playerPoint;
  survivor.playerImage = playerImage;
  survivor.playerItem = playerItem;
  survivor.fb = fb;
  ++survivor.listGeneration_;  // answers asked for by the old menu belong to no panel on screen
  survivor.WorkOutLevel();
  LeaderBoardManager* s = &survivor;
  survivor.Invoke("CanShowLevelUp", 0, [s] {
    if (s->levels && !s->levels->empty()) menu_calls::CanShowLevelUp(s->engine());
  });
}

void LeaderBoardManager::Start() {
  if (!kept_) return;
  Invoke("setLevelAndXP", 1, [this] { setLevelAndXP(); });
  // Saves an earlier run could not send (the start-up restore also sends them before it reads).
  sync_.SendWaiting();
}

void LeaderBoardManager::OnDestroy() {
  balanceWatch_ = {};
  if (instance == this) instance = nullptr;
}

void LeaderBoardManager::createLevels() {
  std::vector<int> t(200);
  t[0] = 200;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] + 50 * static_cast<int>(i) + 200;
  levels = std::move(t);
}

void LeaderBoardManager::fillLevels() {
  if (LEVELS.empty()) {
    createLevels();
    return;
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; (end = LEVELS.find(':', start)) != std::string::npos; start = end + 1)
    pieces.push_back(LEVELS.substr(start, end - start));
  pieces.push_back(LEVELS.substr(start));
  if (pieces.size() == 1) return;
  std::vector<int> t;
  for (const std::string& p : pieces) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v, 10);
    if (p.empty() || ec != std::errc() || ptr != p.data() + p.size()) {
      eng::Log::Error("LEVELS: \"", p, "\" is not a number; the level table stays as it was");
      return;
    }
    t.push_back(v);
  }
  levels = std::move(t);
}

void LeaderBoardManager::setLevelAndXP() {
  if (WorkOutLevel()) menu_calls::CanShowLevelUp(engine());
}

bool LeaderBoardManager::WorkOutLevel() {
  eng::Log::Info("setLevelAndXP");
  eng::Log::Info("fillLevels");
  fillLevels();
  if (!levels || levels->empty()) return false;
  const std::vector<int>& t = *levels;
  const int xp = eng::Prefs::GetInt(keys::XP, 0);
  eng::Log::Info("xp ", xp);
  int level = static_cast<int>(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] > xp) {
      level = static_cast<int>(i) + 1;
      break;
    }
  }
  eng::Prefs::SetInt(keys::LEVEL, level);
  if (levelText) levelText->text = std::to_string(level);
  if (xpText) xpText->text = std::to_string(xp) + "<color=#ffff00ff>/</color>" + std::to_string(t[level - 1]);
  return true;
}

int LeaderBoardManager::UpdatePlayerPoints(int xps) {
  if (!levels || levels->empty()) return -1;
  eng::Log::Info("UpdatePlayerPoints:", xps);
  // A stored total near the top of the range must not wrap round into a negative one.
  const int total = AddClamped(eng::Prefs::GetInt(keys::XP, 0), xps);
  eng::Prefs::SetInt(keys::XP, total);
  const int n = static_cast<int>(levels->size());
  const int level = std::max(1, eng::Prefs::GetInt(keys::LEVEL, 1));
  if (level < n && total >= eng::Prefs::GetInt(keys::NEXT_XP, (*levels)[level - 1])) {
    eng::Log::Info("Level Up!");
    eng::Prefs::SetInt(keys::LEVEL_UP, 1);
    eng::Prefs::SetInt(keys::LEVEL, level + 1);
  }
  if (level <= n) setLevelAndXP();
  saveXpAndLevels(total, xps);
  return total;
}

void LeaderBoardManager::logMessage(const std::string& message) {
  if (logView) logView->text += message + "\n";
}

// Kept in the stored settings: a player who quits after a failed restore and opens the game
// again, still signed in, must not have the device's values saved over his backend copy either.
bool LeaderBoardManager::SavesBlocked() const {
  return eng::Prefs::GetInt(keys::BACKEND_RESTORE_OWED, 0) == 1;
}

static void SetRestoreOwed(bool owed) {
  if (eng::Prefs::GetInt(keys::BACKEND_RESTORE_OWED, 0) != (owed ? 1 : 0))
    eng::Prefs::SetInt(keys::BACKEND_RESTORE_OWED, owed ? 1 : 0);
}

bool LeaderBoardManager::SaveAllowed() {
  if (!SavesBlocked()) return true;
  eng::Log::Warn(
      "save dropped: the profile was not restored after the login, and the device's values would "
      "overwrite the backend copy");
  logMessage("Save held back");
  return false;
}

void LeaderBoardManager::Save(const std::string& name, long long points, BackendRecord fields,
                              const std::string& note) {
  if (!SaveAllowed()) return;
  BackendRecord r = BackendRecord::object();
  r["table"] = "highscores";
  r["playername"] = name.empty() ? kGuestName : name;
  r["playerid"] = BackendSync::UserId();
  r["points"] = points;
  r["source"] = QUILLFEN;
  sentBalances_ = BalancesOf(fields);
  r["fields"] = std::move(fields);
  logMessage(BackendSync::UserId());
  if (!note.empty()) logMessage(note);
  sync_.Save(r);
}

// A save the backend may yet take waits and is tried again later; the player hears of it once, as
// the saves start to wait, and once more when they have all gone.
void LeaderBoardManager::OnSaveAnswer(const BackendResponse& response, bool kept) {
  if (response.success) {
    logMessage("Name saved!");
    eng::Log::Info("Name saved!");
    return;
  }
  logMessage("Name save Failed!");
  eng::Log::Warn("Name Failed! ", response.errorcode, ":", response.message);
  if (!kept) return;
  eng::Log::Info("backend saves: ", sync_.Waiting(), " wait for the backend; tried again in ",
                 SAVE_RETRY_SECONDS, " s");
  if (!toldSavesWait_) {
    toldSavesWait_ = true;
    logMessage("Saves wait");
    eng::Toast::Show(kSavesWait, 4);
  }
  CancelInvoke("SendWaitingSaves");
  Invoke("SendWaitingSaves", SAVE_RETRY_SECONDS, [this] { sync_.SendWaiting(); });
  // A restore waiting behind these saves cannot happen now: it is told as a failed one, once.
  if (restoreWaits_ && !restoreWaitFailed_) {
    restoreWaitFailed_ = true;
    GetUserDataCallback({}, 0, response);
  }
}

void LeaderBoardManager::OnSavesDrained() {
  CancelInvoke("SendWaitingSaves");
  if (toldSavesWait_) {
    toldSavesWait_ = false;
    logMessage("Saves sent");
    eng::Toast::Show(kSavesSent, 3);
  }
  if (restoreWaits_) GetUserScore();
}

static std::string StoredName() { return eng::Prefs::GetStringOr(keys::NAME, kGuestName); }
static int StoredXp() { return eng::Prefs::GetInt(keys::XP, 0); }

// Any feature may change a balance or the owned strikers, in any scene, and not every one sends
// the profile: without it the next restore would take the change back. Looked at once the frame's
// writes are done, so a purchase's several writes make one save, and none when the feature has
// just sent them itself.
void LeaderBoardManager::BalancesChanged() {
  if (BackendSync::SignedIn() && !IsInvoking("SaveChangedBalances"))
    Invoke("SaveChangedBalances", 0, [this] { SaveChangedBalances(); });
}

void LeaderBoardManager::SaveChangedBalances() {
  // An owed restore brings the backend's copy over these; before the first name is in, the
  // login's own save is still to make the record.
  if (!BackendSync::SignedIn() || SavesBlocked() || eng::Prefs::GetStringOr(keys::NAME, "").empty()) return;
  if (StoredBalances() == sentBalances_) return;
  Save(StoredName(), StoredXp(), ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false));
}

void LeaderBoardManager::UpdatePlayerCoins(int coins) {
  if (!BackendSync::SignedIn()) return;
  BackendRecord f = ProfileFields(0, StoredAvatar(), false);
  f[KEY_COINS] = std::to_string(coins);
  Save(StoredName(), StoredXp(), std::move(f));
}

void LeaderBoardManager::synchPlayerCoins(int coins) {
  if (instance) instance->UpdatePlayerCoins(coins);
}

void LeaderBoardManager::UpdatePlayerDetails() {
  if (!BackendSync::SignedIn()) return;
  Save(StoredName(), StoredXp(), ProfileFields(0, StoredAvatar(), false));
}

void LeaderBoardManager::UpdatePlayerDetail(const std::string& name, int avatar) {
  if (!BackendSync::SignedIn()) return;
  Save(name, StoredXp(), ProfileFields(FacebookLogin::DEFAULT_COINS, avatar, true),
       "avatar:" + std::to_string(avatar));
}

void LeaderBoardManager::saveXpAndLevels(int xp, int delta) {
  if (!BackendSync::SignedIn()) return;
  BackendRecord f = ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false);
  f[KEY_XP_DELTA] = delta;
  Save(StoredName(), xp, std::move(f));
}

void LeaderBoardManager::UpdatePlayerStriker() {
  if (!BackendSync::SignedIn()) return;
  Save(StoredName(), StoredXp(), ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false));
}

void LeaderBoardManager::Clear() {
  if (!BackendSync::SignedIn()) return;
  BackendRecord f = BackendRecord::object();
  f[KEY_COINS] = "0";
  f[KEY_AVATAR] = "0";
  f[KEY_LEVEL] = "1";
  f[KEY_STRIKER] = "0";
  f[KEY_STRIKERS] = nullptr;
  f[KEY_GEMS] = "0";
  f[KEY_TIME] = keys::DEFAULT_MASTER_STRIKE_TIME;
  Save(StoredName(), 0, std::move(f));
}

void LeaderBoardManager::GetUserScore() {
  if (!BackendSync::SignedIn()) {
    logMessage("Not loggedIn");
    return;
  }
  logMessage("GetUserScore");
  // Right after a login the device holds no profile of this player yet: nothing may be saved
  // over the backend copy before the restore has shown what it holds.
  if (!loadingFromServer) SetRestoreOwed(true);
  if (const size_t waiting = sync_.Waiting()) {
    if (!restoreWaits_) restoreWaitFailed_ = false;
    restoreWaits_ = true;
    logMessage("GetUserScore after " + std::to_string(waiting) + " waiting save(s)");
    sync_.SendWaiting();
    return;
  }
  restoreWaits_ = false;
  eng::BackendOptions options = eng::BackendOptions::object();
  options["table"] = "highscores";
  options["playerid"] = BackendSync::UserId();
  options["perpage"] = 1;
  options["highest"] = true;
  options["source"] = QUILLFEN;
  eng::Ref<LeaderBoardManager> self(this);
  eng::GameBackend::Get().List(options, [self](const std::vector<BackendRecord>& records, long long total,
                                               const BackendResponse& response) {
    if (self) self->GetUserDataCallback(records, total, response);
  });
}

void LeaderBoardManager::GetUserDataCallback(const std::vector<BackendRecord>& records, long long,
                                             const BackendResponse& response) {
  if (response.success && sync_.Waiting() > 0) {
    // Saved while the restore was on its way: the copy it read is older than the device.
    GetUserScore();
    return;
  }
  if (response.success) sync_.SendWaiting();  // the backend answers again
  FacebookLogin* fblogin = engine().FindObjectOfType<FacebookLogin>();
  // Only the signed-in player's own record is his profile. A record is the backend's answer, not
  // ours: its id may be missing or of any type.
  const std::string userId = BackendSync::UserId();
  const BackendRecord* own = nullptr;
  for (const BackendRecord& r : records) {
    if (!r.is_object()) continue;
    const auto id = r.find("playerid");
    if (!userId.empty() && id != r.end() && id->is_string() && id->get_ref<const std::string&>() == userId) {
      own = &r;
      break;
    }
  }
  const bool foreign = response.success && !records.empty() && !own;
  if (foreign) {
    eng::Log::Warn("GetUserScore: the backend answered with another player's record; nothing restored");
    logMessage("GetUserScore: not this player's record");
  }
  if (response.success && own) {
    {
      // The profile and the end of the owed restore are kept together: a kill between them would
      // leave the device's values free to overwrite the backend copy.
      eng::PrefsBatch restore;
      SetRestoreOwed(false);
      logMessage("GetUserScore success");
      logMessage("User data saved");
      RestoreRecord(*own);
      setLevelAndXP();
    }
    sentBalances_ = StoredBalances();  // what the device holds now came from the backend
    if (fblogin) {
      logMessage("fblogin != null");
      if (!loadingFromServer) {
        fblogin->loadProfilePhoto();
        fblogin->showHomeScreen();
      }
    }
    return;
  }
  if (response.success && !foreign) {
    SetRestoreOwed(false);  // a new backend player: the device's profile becomes the copy
    logMessage("User data not saved");
  } else {
    logMessage("GetUserScore Failed " + std::to_string(response.errorcode));
    if (SavesBlocked())
      eng::Log::Warn("GetUserScore: the restore after the login has not worked yet (", response.message,
                     "); saves are held back until a restore works");
  }
  if (fblogin) {
    fblogin->loadProfileName();
    fblogin->loadProfilePhoto();
  }
}

void LeaderBoardManager::RestoreRecord(const BackendRecord& record) {
  if (!record.is_object()) {
    logMessage("GetUserScore: the record is not an object; nothing restored");
    return;
  }
  auto skip = [this](const std::string& field, const BackendRecord& value) {
    const std::string shown = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    logMessage("skipped " + field + ": " + shown.substr(0, 64));
    eng::Log::Warn("GetUserScore: skipped the bad field \"", field, "\": ", shown.substr(0, 64));
  };
  auto at = [](const BackendRecord& o, const char* key) -> const BackendRecord* {
    auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : &*it;
  };

  if (const BackendRecord* name = at(record, "playername")) {
    // As the profile editor would take it: the record may have been written by anyone.
    const std::string clean = name->is_string() ? CleanPlayerName(name->get<std::string>()) : "";
    if (!clean.empty())
      eng::Prefs::SetString(keys::NAME, clean);
    else
      skip("playername", *name);
  }
  if (const BackendRecord* points = at(record, "points")) {
    if (const auto xp = FieldInt(*points, 0, INT_MAX)) {
      eng::Prefs::SetInt(keys::XP, *xp);
      logMessage("Xp:" + std::to_string(*xp));
    } else {
      skip("points", *points);
    }
  }
  const BackendRecord* fields = at(record, "fields");
  if (!fields) return;
  if (!fields->is_object()) {
    skip("fields", *fields);
    return;
  }
  const long long strikerCount = KnownStrikers();

  if (const BackendRecord* v = at(*fields, KEY_AVATAR)) {
    const long long avatarCount =
        avatars.empty() ? static_cast<long long>(Avatars().size()) : static_cast<long long>(avatars.size());
    if (auto a = FieldInt(*v, FacebookLogin::FACEBOOK_PROFILE_AVATAR, avatarCount - 1)) {
      logMessage("Avatar available");
      logMessage("Avatar:" + std::to_string(*a));
      eng::Prefs::SetInt(keys::AVATAR, *a);
    } else {
      skip(KEY_AVATAR, *v);
    }
  }
  if (const BackendRecord* v = at(*fields, KEY_COINS)) {
    if (auto c = FieldInt(*v, 0, INT_MAX)) {
      logMessage("coins:" + std::to_string(*c));
      eng::Prefs::SetInt(keys::COINS, *c);
      eng::Prefs::SetInt(keys::SHOW_HELP, 0);  // a backend player has been through the tutorial
    } else {
      skip(KEY_COINS, *v);
    }
  }
  if (const BackendRecord* v = at(*fields, KEY_STRIKER)) {
    if (auto st = FieldInt(*v, 0, strikerCount - 1)) {
      logMessage("striker:" + std::to_string(*st));
      eng::Prefs::SetInt(keys::STRIKER, *st);
    } else {
      skip(KEY_STRIKER, *v);
    }
  }
  if (const BackendRecord* v = at(*fields, KEY_TIME)) {
    if (v->is_string() && IsTickCount(v->get<std::string>())) {
      logMessage("time:" + v->get<std::string>());
      eng::Prefs::SetString(keys::MASTER_STRIKE_TIME, v->get<std::string>());
    } else {
      skip(KEY_TIME, *v);
    }
  }
  if (const BackendRecord* v = at(*fields, KEY_STRIKERS)) {
    const auto owned = v->is_string() ? OwnedStrikerList(v->get<std::string>(), strikerCount) : std::nullopt;
    if (owned)
      eng::Prefs::SetString(keys::STRIKERS, *owned);
    else
      skip(KEY_STRIKERS, *v);
  }
  if (const BackendRecord* v = at(*fields, KEY_GEMS)) {
    if (auto g = FieldInt(*v, 0, INT_MAX))
      eng::Prefs::SetInt(keys::GEMS, *g);
    else
      skip(KEY_GEMS, *v);
  }
}

std::optional<int> LeaderBoardManager::FieldInt(const BackendRecord& value, long long lo, long long hi) {
  const auto n = FieldNumber(value);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<long long> LeaderBoardManager::FieldNumber(const BackendRecord& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  long long n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace kel
