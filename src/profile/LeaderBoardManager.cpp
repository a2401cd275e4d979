#include "profile/LeaderBoardManager.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/RunLong.h"
#include "platform/store/Prefs.h"
#include "profile/FacebookLogin.h"
#include "profile/MenuCalls.h"
#include "profile/StoredKeys.h"

namespace kel {

LeaderBoardManager* LeaderBoardManager::instance = nullptr;

namespace {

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

}  // namespace

void LeaderBoardManager::Awake() {
  kept_ = eng::KeepFirstInstance<LeaderBoardManager>(this, instance,
                                                     [this](LeaderBoardManager& s) { HandOverTo(s); });
}

// The survivor takes this scene's labels and works the level out for them. The menu's controller
// wakes after the run-long objects, so it is asked about an owed level-up in the next frame, once
// it is up; asked now, it would clear the flag before its panel is found.
void LeaderBoardManager::HandOverTo(LeaderBoardManager& survivor) {
  survivor.dataLoaded = dataLoaded;
  survivor.xpText = xpText;
  survivor.levelText = levelText;
  survivor.logView = logView;
  survivor.WorkOutLevel();
  LeaderBoardManager* s = &survivor;
  survivor.Invoke("CanShowLevelUp", 0, [s] {
    if (s->levels && !s->levels->empty()) menu_calls::CanShowLevelUp(s->engine());
  });
}

void LeaderBoardManager::Start() {
  if (!kept_) return;
  Invoke("setLevelAndXP", 1, [this] { setLevelAndXP(); });
}

void LeaderBoardManager::OnDestroy() {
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
  const long long sum = static_cast<long long>(eng::Prefs::GetInt(keys::XP, 0)) + xps;
  const int total = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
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

BackendRecord LeaderBoardManager::Record(const std::string& name, long long points) const {
  BackendRecord r = BackendRecord::object();
  r["table"] = "highscores";
  r["playername"] = name;
  r["playerid"] = BackendSync::UserId();
  r["points"] = points;
  r["source"] = QUILLFEN;
  return r;
}

void LeaderBoardManager::Save(const BackendRecord& record) {
  logMessage(BackendSync::UserId());
  BackendSync::Save(record, &LeaderBoardManager::UpdateUserDetailCallback);
}

void LeaderBoardManager::UpdateUserDetailCallback(const BackendResponse& response) {
  if (response.success) {
    if (instance) instance->logMessage("Name saved!");
    eng::Log::Info("Name saved!");
  } else {
    if (instance) instance->logMessage("Name save Failed!");
    eng::Log::Warn("Name Failed! ", response.errorcode, ":", response.message);
  }
}

static std::string StoredName() { return eng::Prefs::GetStringOr(keys::NAME, "Guest"); }
static int StoredXp() { return eng::Prefs::GetInt(keys::XP, 0); }

void LeaderBoardManager::UpdatePlayerCoins(int coins) {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(StoredName(), StoredXp());
  BackendRecord f = ProfileFields(0, StoredAvatar(), false);
  f[KEY_COINS] = std::to_string(coins);
  r["fields"] = f;
  Save(r);
}

void LeaderBoardManager::synchPlayerCoins(int coins) {
  if (instance) instance->UpdatePlayerCoins(coins);
}

void LeaderBoardManager::UpdatePlayerDetails() {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(StoredName(), StoredXp());
  r["fields"] = ProfileFields(0, StoredAvatar(), false);
  Save(r);
}

void LeaderBoardManager::UpdatePlayerDetail(const std::string& name, int avatar) {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(name, StoredXp());
  r["fields"] = ProfileFields(FacebookLogin::DEFAULT_COINS, avatar, true);
  logMessage(BackendSync::UserId());
  logMessage("avatar:" + std::to_string(avatar));
  BackendSync::Save(r, &LeaderBoardManager::UpdateUserDetailCallback);
}

void LeaderBoardManager::saveXpAndLevels(int xp, int delta) {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(StoredName(), xp);
  BackendRecord f = ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false);
  f[KEY_XP_DELTA] = delta;
  r["fields"] = f;
  Save(r);
}

void LeaderBoardManager::UpdatePlayerStriker() {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(StoredName(), StoredXp());
  r["fields"] = ProfileFields(FacebookLogin::DEFAULT_COINS, StoredAvatar(), false);
  Save(r);
}

void LeaderBoardManager::Clear() {
  if (!BackendSync::SignedIn()) return;
  BackendRecord r = Record(StoredName(), 0);
  BackendRecord f = BackendRecord::object();
  f[KEY_COINS] = "0";
  f[KEY_AVATAR] = "0";
  f[KEY_LEVEL] = "1";
  f[KEY_STRIKER] = "0";
  f[KEY_STRIKERS] = nullptr;
  f[KEY_GEMS] = "0";
  f[KEY_TIME] = keys::DEFAULT_MASTER_STRIKE_TIME;
  r["fields"] = f;
  Save(r);
}

// The restore needs the backend's list query, which comes with the backend client; until then a
// signed-in player's restore fails and falls back to the social profile, as a failed query does.
void LeaderBoardManager::GetUserScore() {
  if (!BackendSync::SignedIn()) {
    logMessage("Not loggedIn");
    return;
  }
  logMessage("GetUserScore");
  logMessage("GetUserScore Failed 0");
  if (auto* fb = engine().FindObjectOfType<FacebookLogin>()) {
    fb->loadProfileName();
    fb->loadProfilePhoto();
  }
}

void LeaderBoardManager::ResetLoaderFlag() { dataLoaded = false; }

}  // namespace kel
