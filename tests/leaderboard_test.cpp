#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/backend/GameBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/phone/Toast.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoreManager.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "support/HeadlessGame.h"

using namespace kel;
namespace fs = std::filesystem;
using eng::BackendOptions;
using eng::BackendRecord;
using eng::BackendResponse;

namespace {

// Every call the game makes to the backend, held until the test answers it.
struct BackendCall {
  std::string kind;  // "save", "list", "rank"
  BackendOptions options;
  eng::BackendSaveCallback save;
  eng::BackendListCallback list;
  eng::BackendRankCallback rank;
  bool answered = false;
};

struct BackendState {
  std::deque<BackendCall> calls;

  std::vector<BackendCall*> Of(const std::string& kind, bool pendingOnly = false) {
    std::vector<BackendCall*> out;
    for (auto& c : calls)
      if (c.kind == kind && (!pendingOnly || !c.answered)) out.push_back(&c);
    return out;
  }
  static void AnswerList(BackendCall* c, const std::vector<BackendRecord>& records, bool ok = true) {
    c->answered = true;
    c->list(records, static_cast<long long>(records.size()),
            BackendResponse{ok, ok ? 0 : 503, ok ? "" : "down"});
  }
  static void AnswerRank(BackendCall* c, long long rank, long long points, bool ok = true) {
    c->answered = true;
    BackendRecord r = {{"rank", rank}, {"points", points}};
    c->rank(r, BackendResponse{ok, ok ? 0 : 503, ok ? "" : "down"});
  }
};

class FakeBackend : public eng::OfflineGameBackend {
 public:
  explicit FakeBackend(std::shared_ptr<BackendState> s) : s_(std::move(s)) {}
  bool Initialised() const override { return true; }
  void Save(const BackendRecord& record, const std::string&, eng::BackendSaveCallback cb) override {
    s_->calls.push_back({"save", record, std::move(cb), {}, {}});
  }
  void List(const BackendOptions& o, eng::BackendListCallback cb) override {
    s_->calls.push_back({"list", o, {}, std::move(cb), {}});
  }
  void Rank(const BackendOptions& o, eng::BackendRankCallback cb) override {
    s_->calls.push_back({"rank", o, {}, {}, std::move(cb)});
  }

 private:
  std::shared_ptr<BackendState> s_;
};

// A 2x2 24-bit BMP: the smallest picture file the decoder reads.
std::string TinyBmp() {
  const unsigned char header[54] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                                    2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
                                    0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  std::string b(reinterpret_cast<const char*>(header), sizeof header);
  for (int row = 0; row < 2; ++row) b += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  return b;
}

struct SocialState {
  bool signedIn = false;
  std::string userId = "u-77";
  std::vector<std::string> graph;
  std::vector<std::string> fetched;
  std::deque<std::function<void()>> pending;
};

// Signs in on request and answers the first-name and picture queries, always later.
class FakeSocial : public eng::OfflineSocialPackage {
 public:
  explicit FakeSocial(std::shared_ptr<SocialState> s) : s_(std::move(s)) {}
  bool IsInitialized() const override { return true; }
  bool IsLoggedIn() const override { return s_->signedIn; }
  std::string UserId() const override { return s_->signedIn ? s_->userId : ""; }
  std::string AccessToken() const override { return s_->signedIn ? "token" : ""; }
  void LogInWithReadPermissions(eng::SocialCallback cb) override {
    s_->pending.push_back([s = s_, cb] {
      s->signedIn = true;
      cb(eng::SocialResult{});
    });
  }
  void API(const std::string& query, eng::GraphMethod, eng::SocialCallback cb) override {
    s_->graph.push_back(query);
    if (!cb) return;
    eng::SocialResult r;
    if (query == "me?fields=first_name") {
      r.resultDictionary["first_name"] = "Ann";
      r.rawResult = R"({"first_name":"Ann"})";
    } else if (query.find("picture") != std::string::npos) {
      r.resultDictionary["data"] = R"({"url":"https://pics.test/p.bmp"})";
      r.rawResult = R"({"data":{"url":"https://pics.test/p.bmp"}})";
    } else {
      r.error = "unknown";
    }
    s_->pending.push_back([cb, r] { cb(r); });
  }
  void GetAppLink(eng::SocialCallback cb) override {
    s_->pending.push_back([cb] { cb(eng::SocialResult{}); });
  }
  void FetchPicture(const std::string& url, eng::PictureCallback cb) override {
    s_->fetched.push_back(url);
    s_->pending.push_back([cb] { cb("", TinyBmp()); });
  }

 private:
  std::shared_ptr<SocialState> s_;
};

BackendRecord Record(const std::string& id, const std::string& name, long long points, long long rank,
                     const std::string& avatar = "0") {
  return {{"playerid", id},
          {"playername", name},
          {"points", points},
          {"rank", rank},
          {"fields", {{"avatar", avatar}, {"coins", "100"}}}};
}

BackendRecord FullProfile() {
  return {{"playerid", "u-77"},
          {"playername", "Mira"},
          {"points", 1200},
          {"rank", 3},
          {"fields",
           {{"avatar", "3"},
            {"coins", "7300"},
            {"levels", "9"},
            {"striker", "2"},
            {"strikers", "0:2"},
            {"gems", "40"},
            {"master_strike_time", "638000000000000000"}}}};
}

// The whole game on the menu scene, with the fake social network and backend.
class LeaderBoardTest : public kel::testing::HeadlessGame {
 protected:
  void SetUp() override {
    HeadlessGame::SetUp();
    eng::SocialPackage::Install(std::make_unique<FakeSocial>(social));
    eng::GameBackend::Install(std::make_unique<FakeBackend>(backend));
  }
  void TearDown() override {
    game.reset();
    eng::SocialPackage::Install(nullptr);
    eng::GameBackend::Install(nullptr);
    HeadlessGame::TearDown();
  }
  // `before` writes the stored settings an earlier run left.
  void Start(bool signedIn, const std::function<void()>& before = {}) {
    const Options o = Headless(1);
    ASSERT_NO_FATAL_FAILURE(EarlierRun(o, before));
    backend->calls.clear();
    social->pending.clear();
    social->signedIn = signedIn;
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    Frames(2);
    lb = LeaderBoardManager::getInstance();
    ASSERT_NE(lb, nullptr);
    eng::Log::TakeRecent();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1 / 60.f);
  }
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
  }
  // Delivers the social answers waiting now, not those they ask for.
  void DeliverSocialOnce() {
    auto now = std::move(social->pending);
    social->pending.clear();
    for (auto& next : now) next();
    Frames(1);
  }
  // Delivers every social answer, including those that the answers ask for.
  void DrainSocial() {
    while (!social->pending.empty()) {
      auto next = std::move(social->pending.front());
      social->pending.pop_front();
      next();
    }
    Frames(1);
  }
  bool Active(const std::string& name) {
    auto* o = game->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  // A signed-in player with a stored profile whose start-up restore found no record.
  void StartSignedIn() {
    Start(true, [] {
      eng::Prefs::SetString(keys::NAME, "Mira");
      eng::Prefs::SetInt(keys::AVATAR, 1);
      eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
    });
    auto lists = backend->Of("list", true);
    ASSERT_EQ(lists.size(), 1u);  // the automatic restore
    BackendState::AnswerList(lists[0], {});
    DrainSocial();
    backend->calls.clear();
  }
  void StartGuest() {
    Start(false, [] {
      eng::Prefs::SetString(keys::NAME, "Guest1234");
      eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
    });
  }
  // The login from the login panel of a fresh device, up to the restore's list query.
  BackendCall* LoginOnFreshDevice(const std::function<void()>& before = {}) {
    Start(false, before);
    Tap("FacebookLogin.Login");
    DrainSocial();
    auto lists = backend->Of("list", true);
    return lists.size() == 1 ? lists[0] : nullptr;
  }
  std::vector<eng::GameObject*> Entries() {
    std::vector<eng::GameObject*> out;
    for (auto* c : lb->parentContainer->gameObject()->children())
      if (!c->destroyPending()) out.push_back(c);
    return out;
  }
  static std::string Label(eng::GameObject* entry, const char* child) {
    return entry->FindChild(child)->GetComponent<eng::Text>()->text;
  }
  static eng::Image* Picture(eng::GameObject* entry) {
    return entry->FindChild("Avatar")->GetChild(0)->GetChild(0)->GetComponent<eng::Image>();
  }
  int SavesSent() { return static_cast<int>(backend->Of("save").size()); }
  // The save on its way, if any: they go one at a time.
  BackendCall* SaveOnItsWay() {
    auto pending = backend->Of("save", true);
    EXPECT_LE(pending.size(), 1u);
    return pending.empty() ? nullptr : pending[0];
  }
  static void AnswerSave(BackendCall* c, bool ok, int errorcode = 0) {
    c->answered = true;
    c->save(BackendResponse{ok, errorcode, ok ? "" : "down"});
  }
  // Answers every save on its way, and those that go next, as taken.
  void TakeSaves() {
    for (int i = 0; i < 1000; ++i) {
      BackendCall* c = SaveOnItsWay();
      if (!c) return;
      AnswerSave(c, true);
    }
  }
  // Answers a restore's list query, with the full profile or no record, and lets what follows
  // run; the saves that sets off are taken and forgotten, so that SavesSent() counts only those
  // made later.
  void AnswerRestore(BackendCall* list, bool ok, bool withRecord) {
    BackendState::AnswerList(
        list, withRecord ? std::vector<BackendRecord>{FullProfile()} : std::vector<BackendRecord>{}, ok);
    DrainSocial();
    TakeSaves();
    backend->calls.erase(std::remove_if(backend->calls.begin(), backend->calls.end(),
                                        [](const BackendCall& b) { return b.kind == "save"; }),
                         backend->calls.end());
  }

  std::shared_ptr<BackendState> backend = std::make_shared<BackendState>();
  std::shared_ptr<SocialState> social = std::make_shared<SocialState>();
  LeaderBoardManager* lb = nullptr;
};

// A new device: the login restores the whole profile and ends on the home screen.
TEST_F(LeaderBoardTest, LoginRestoresTheProfileOnAFreshDevice) {
  BackendCall* list = LoginOnFreshDevice();
  ASSERT_NE(list, nullptr);
  auto* screenLog = game->engine().CreateObject("logView")->AddComponent<eng::Text>();
  lb->logView = screenLog;
  EXPECT_EQ(list->options.dump(),
            R"({"table":"highscores","playerid":"u-77","perpage":1,"highest":true,"source":"kelvara"})");
  EXPECT_TRUE(eng::Prefs::GetStringOr(keys::NAME, "").empty());  // the login cleared it

  BackendState::AnswerList(list, {FullProfile()});
  DrainSocial();
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Mira");
  EXPECT_EQ(eng::Prefs::GetInt(keys::XP, -1), 1200);
  EXPECT_EQ(eng::Prefs::GetInt(keys::LEVEL, -1), 5);  // from the XP, never from "levels"
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 7300);
  EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), 40);
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -9), 3);
  EXPECT_EQ(eng::Prefs::GetInt(keys::STRIKER, -1), 2);
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, ""), "0:2");
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::MASTER_STRIKE_TIME, ""), "638000000000000000");
  EXPECT_EQ(eng::Prefs::GetInt(keys::SHOW_HELP, -1), 0);
  // The home screen, with the restored name; no first-name query and no save of device values.
  EXPECT_FALSE(Active("FacebookLogin.loginPanel"));
  EXPECT_TRUE(Active("FacebookLogin.profilePanel"));
  EXPECT_EQ(*game->LabelText("FacebookLogin.playerName"), "Mira");
  EXPECT_EQ(std::count(social->graph.begin(), social->graph.end(), "me?fields=first_name"), 0);
  EXPECT_EQ(SavesSent(), 0);
  EXPECT_EQ(
      screenLog->text,
      "GetUserScore success\nUser data saved\nXp:1200\nAvatar available\nAvatar:3\ncoins:7300\nstriker:2\n"
      "time:638000000000000000\nfblogin != null\n");
}

TEST_F(LeaderBoardTest, RecordWithoutCoinsKeepsCoinsAndTutorial) {
  BackendCall* list = LoginOnFreshDevice([] {
    eng::Prefs::SetInt(keys::COINS, 999);
    eng::Prefs::SetInt(keys::SHOW_HELP, 1);
  });
  ASSERT_NE(list, nullptr);
  BackendRecord r = FullProfile();
  r["fields"].erase("coins");
  BackendState::AnswerList(list, {r});
  DrainSocial();
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 999);
  EXPECT_EQ(eng::Prefs::GetInt(keys::SHOW_HELP, -1), 1);
  EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), 40);
}

// A bad field is skipped and logged; the rest of the record still restores.
TEST_F(LeaderBoardTest, BadRestoredFieldsAreSkipped) {
  StartGuest();
  social->signedIn = true;  // a restore is only ever of the signed-in player's own record
  const int strikers = static_cast<int>(LevelManager::getInstance()->strikers.size());
  const int avatars = static_cast<int>(Avatars().size());
  struct Case {
    const char* field;  // in "fields", or the record's "playername"/"points"
    BackendRecord bad;
    const char* key;
  };
  const Case cases[] = {
      {"coins", "-1", keys::COINS},
      {"coins", "12abc", keys::COINS},
      {"coins", "99999999999", keys::COINS},
      {"coins", 2.5, keys::COINS},
      {"gems", "-3", keys::GEMS},
      {"gems", true, keys::GEMS},
      {"avatar", "-2", keys::AVATAR},
      {"avatar", std::to_string(avatars), keys::AVATAR},
      {"avatar", " 1", keys::AVATAR},
      {"striker", "-1", keys::STRIKER},
      {"striker", std::to_string(strikers), keys::STRIKER},
      {"striker", "1e2", keys::STRIKER},
      {"strikers", "0:", keys::STRIKERS},
      {"strikers", "0:0:", keys::STRIKERS},
      {"strikers", "0:" + std::to_string(strikers), keys::STRIKERS},
      {"strikers", "0;1", keys::STRIKERS},
      {"strikers", 3, keys::STRIKERS},
      {"master_strike_time", "-5", keys::MASTER_STRIKE_TIME},
      {"master_strike_time", "6380000x", keys::MASTER_STRIKE_TIME},
      {"master_strike_time", "", keys::MASTER_STRIKE_TIME},
      {"master_strike_time", "99999999999999999999", keys::MASTER_STRIKE_TIME},
      {"playername", "", keys::NAME},
      {"playername", 42, keys::NAME},
      {"playername", std::string("\n\a\u202e\0", 6), keys::NAME},  // nothing a name could show
      {"points", -1, keys::XP},
      {"points", 3000000000LL, keys::XP},
      {"points", "lots", keys::XP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.bad.dump());
    eng::Prefs::SetInt(keys::COINS, 11);
    eng::Prefs::SetInt(keys::GEMS, 12);
    eng::Prefs::SetInt(keys::AVATAR, 1);
    eng::Prefs::SetInt(keys::STRIKER, 1);
    eng::Prefs::SetString(keys::STRIKERS, "0:1");
    eng::Prefs::SetString(keys::MASTER_STRIKE_TIME, "5");
    eng::Prefs::SetString(keys::NAME, "Before");
    eng::Prefs::SetInt(keys::XP, 7);
    const std::string before =
        eng::Prefs::GetStringOr(c.key, "") + "|" + std::to_string(eng::Prefs::GetInt(c.key, -7));
    BackendRecord r = FullProfile();
    if (r.contains(c.field))
      r[c.field] = c.bad;
    else
      r["fields"][c.field] = c.bad;
    eng::Log::TakeRecent();
    lb->GetUserDataCallback({r}, 1, BackendResponse{true, 0, ""});
    const std::string after =
        eng::Prefs::GetStringOr(c.key, "") + "|" + std::to_string(eng::Prefs::GetInt(c.key, -7));
    EXPECT_EQ(after, before);
    auto log = eng::Log::TakeRecent();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.find("skipped the bad field \"" + std::string(c.field) + "\"") != std::string::npos;
    }));
    // Every other field still came across.
    if (std::string(c.key) != keys::GEMS) {
      EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), 40);
    }
    if (std::string(c.key) != keys::XP) {
      EXPECT_EQ(eng::Prefs::GetInt(keys::XP, -1), 1200);
    }
    if (std::string(c.key) != keys::STRIKERS) {
      EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, ""), "0:2");
    }
  }
  // The edges that are allowed.
  BackendRecord r = FullProfile();
  r["fields"]["avatar"] = "-1";
  r["fields"]["strikers"] = "";
  r["fields"]["striker"] = std::to_string(strikers - 1);
  r["points"] = INT_MAX;
  lb->GetUserDataCallback({r}, 1, BackendResponse{true, 0, ""});
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, 0), -1);
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, "x"), "");
  EXPECT_EQ(eng::Prefs::GetInt(keys::STRIKER, 0), strikers - 1);
  EXPECT_EQ(eng::Prefs::GetInt(keys::XP, 0), INT_MAX);
}

// A restored name is the one the profile editor could have taken: at most its 16 characters, with
// no control or direction-changing characters, whatever the record holds.
TEST_F(LeaderBoardTest, ARestoredNameIsCleanedAndCutToTheEditorsLength) {
  StartGuest();
  social->signedIn = true;
  BackendRecord r = FullProfile();
  r["playername"] = std::string("Mi\0ra\n\a\u202e", 10) + std::string(100 * 1024, 'x');
  lb->GetUserDataCallback({r}, 1, BackendResponse{true, 0, ""});
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Mira" + std::string(12, 'x'));
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 7300);  // and the rest of the record came across
}

// The backend's answer to the restore is the player's own record or none: one that carries another
// player's id, or none, restores nothing, and the restore stays owed (the device saves nothing of
// its own over the player's copy) until an answer with his record comes.
TEST_F(LeaderBoardTest, ARecordOfAnotherPlayerRestoresNothing) {
  struct Case {
    const char* what;
    BackendRecord playerid;  // null: the record has none
  };
  const Case cases[] = {{"another player's id", "u-99"},
                        {"no id", nullptr},
                        {"the id as a number", 77},
                        {"the id with a space after it", "u-77 "},
                        {"an empty id", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackendCall* list = LoginOnFreshDevice([] {
      eng::Prefs::SetInt(keys::COINS, 999);
      eng::Prefs::SetInt(keys::GEMS, 5);
      eng::Prefs::SetString(keys::STRIKERS, "0");
    });
    ASSERT_NE(list, nullptr);
    auto prefs = [] {
      return eng::Prefs::GetStringOr(keys::NAME, "") + "|" +
             std::to_string(eng::Prefs::GetInt(keys::XP, -1)) + "|" +
             std::to_string(eng::Prefs::GetInt(keys::COINS, -1)) + "|" +
             std::to_string(eng::Prefs::GetInt(keys::GEMS, -1)) + "|" +
             std::to_string(eng::Prefs::GetInt(keys::AVATAR, -9)) + "|" +
             eng::Prefs::GetStringOr(keys::STRIKERS, "") + "|" +
             eng::Prefs::GetStringOr(keys::MASTER_STRIKE_TIME, "");
    };
    const std::string before = prefs();
    BackendRecord foreign = FullProfile();
    if (c.playerid.is_null())
      foreign.erase("playerid");
    else
      foreign["playerid"] = c.playerid;
    eng::Log::TakeRecent();
    BackendState::AnswerList(list, {foreign});
    EXPECT_EQ(prefs(), before);
    auto log = eng::Log::TakeRecent();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("another player's record; nothing restored") != std::string::npos;
    }));
    DrainSocial();
    EXPECT_NE(eng::Prefs::GetStringOr(keys::NAME, ""), "Mira");
    EXPECT_TRUE(lb->SavesBlocked());
    lb->UpdatePlayerCoins(50);
    EXPECT_EQ(SavesSent(), 0);

    // The next restore finds his own record.
    lb->GetUserScore();
    auto again = backend->Of("list", true);
    ASSERT_EQ(again.size(), 1u);
    BackendState::AnswerList(again[0], {FullProfile()});
    DrainSocial();
    EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Mira");
    EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 7300);
    EXPECT_FALSE(lb->SavesBlocked());
    FreshDevice();  // the next case is a fresh device again
  }
}

// A striker owned twice in the backend's list is owned once on the device: the rest of the list
// still comes across, and the store opens on it.
TEST_F(LeaderBoardTest, ARepeatedOwnedStrikerIsRestoredOnce) {
  StartGuest();
  social->signedIn = true;
  struct Case {
    const char* restored;
    const char* stored;
  };
  const Case cases[] = {{"0:2:2", "0:2"}, {"2:0:2:0", "2:0"}, {"3:3", "3"}, {"0:2", "0:2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restored);
    eng::Prefs::SetString(keys::STRIKERS, "0");
    BackendRecord r = FullProfile();
    r["fields"]["strikers"] = c.restored;
    lb->GetUserDataCallback({r}, 1, BackendResponse{true, 0, ""});
    EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, ""), c.stored);
  }
  BackendRecord r = FullProfile();
  r["fields"]["strikers"] = "0:2:2";
  lb->GetUserDataCallback({r}, 1, BackendResponse{true, 0, ""});
  StoreManager* store = StoreManager::instance;
  ASSERT_NE(store, nullptr);
  store->ShowStrore();
  EXPECT_EQ(store->strikers[0].state, EQIP);
  EXPECT_EQ(store->strikers[2].state, EQIPPED);  // the restored "striker" 2
  for (size_t i = 3; i < store->strikers.size(); ++i) EXPECT_EQ(store->strikers[i].state, BUY) << i;
  store->BoughtStriker(4);  // 20 gems of the 40 restored
  store->BuyStriker();
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, ""), "0:2:4");
}

// A failed restore after a login would let the fresh device's values overwrite the player's
// backend copy: every save waits for a restore that works or finds no record.
TEST_F(LeaderBoardTest, FailedRestoreAfterLoginHoldsSavesBack) {
  struct Case {
    const char* later;
    bool ok;
    bool withRecord;
    bool savesAfter;
  };
  const Case cases[] = {{"restore works", true, true, true},
                        {"no record", true, false, true},
                        {"fails again", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    BackendCall* list = LoginOnFreshDevice();
    ASSERT_NE(list, nullptr);
    auto* screenLog = game->engine().CreateObject("logView")->AddComponent<eng::Text>();
    lb->logView = screenLog;
    eng::Log::TakeRecent();
    BackendState::AnswerList(list, {}, false);
    DrainSocial();  // the first name arrives and asks for a save, which is dropped
    EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Ann");
    EXPECT_EQ(screenLog->text.rfind("GetUserScore Failed 503\n", 0), 0u) << screenLog->text;
    auto log = eng::Log::TakeRecent();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("save dropped", 0) == 0; }));
    lb->UpdatePlayerCoins(50);
    lb->UpdatePlayerPoints(10);
    LeaderBoardManager::synchPlayerCoins(60);
    EXPECT_EQ(SavesSent(), 0);
    EXPECT_TRUE(lb->SavesBlocked());

    lb->GetUserScore();
    auto again = backend->Of("list", true);
    ASSERT_EQ(again.size(), 1u);
    AnswerRestore(again[0], c.ok, c.withRecord);
    lb->UpdatePlayerCoins(70);
    EXPECT_EQ(SavesSent(), c.savesAfter ? 1 : 0);
    FreshDevice();  // the next case is a fresh device again
  }
}

// A new backend player's record is made from the device: the balances and strikers its screens
// showed, not the saves' defaults (no gems, no strikers), which the next start would restore.
TEST_F(LeaderBoardTest, ANewBackendPlayersRecordCarriesTheDevicesBalances) {
  struct Case {
    const char* what;
    std::function<void()> before;
    const char *coins, *gems, *strikers;
  };
  const Case cases[] = {
      {"a fresh device", {}, "5000", "15", "0"},
      {"a guest's device",
       [] {
         eng::Prefs::SetString(keys::NAME, "Guest1234");
         eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
         eng::Prefs::SetInt(keys::COINS, 800);
         eng::Prefs::SetInt(keys::GEMS, 40);
         eng::Prefs::SetString(keys::STRIKERS, "0:3");
       },
       "800", "40", "0:3"},
      {"after a sign-out, which takes the gems",
       [] {
         eng::Prefs::SetString(keys::NAME, "Guest1234");
         eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
         eng::Prefs::SetInt(keys::GEMS, 0);
       },
       "5000", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(false, c.before);
    FacebookLogin::instance->Login();  // from the login panel or the settings alike
    DrainSocial();
    auto lists = backend->Of("list", true);
    ASSERT_EQ(lists.size(), 1u);
    BackendState::AnswerList(lists[0], {});  // no record yet
    DrainSocial();
    BackendCall* save = SaveOnItsWay();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->options["playername"], "Ann");  // the first name's save
    EXPECT_EQ(save->options["fields"]["coins"], c.coins);
    EXPECT_EQ(save->options["fields"]["gems"], c.gems);
    EXPECT_EQ(save->options["fields"]["strikers"], c.strikers);
    TakeSaves();
    Frames(2);
    EXPECT_EQ(SavesSent(), 1);  // and no second save of the same
    FreshDevice();
  }
}

// Whatever changes a balance or the owned strikers, the backend copy gets it, once: a change that
// stayed on the device was taken back by the next start's restore.
TEST_F(LeaderBoardTest, EveryBalanceChangeReachesTheBackendOnce) {
  StartSignedIn();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the level-up bonus", [] { MenuManager::instance->CollectLevelUpCoins(); }},
      {"the welcome-back reward", [] { FacebookLogin::instance->CollectRewardCoins(); }},
      // As the queen bonus of an online match writes it, with no save of its own.
      {"a gem won", [] { eng::Prefs::SetInt(keys::GEMS, eng::Prefs::GetInt(keys::GEMS, 0) + 1); }},
      {"a striker owned", [] { eng::Prefs::SetString(keys::STRIKERS, "0:4"); }},
      {"a payout that saves itself",
       [this] {
         eng::Prefs::SetInt(keys::COINS, 9100);
         lb->UpdatePlayerCoins(9100);
       }},
  };
  ASSERT_NE(MenuManager::instance, nullptr);
  ASSERT_NE(FacebookLogin::instance, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend->calls.clear();
    c.change();
    Frames(1);
    BackendCall* save = SaveOnItsWay();
    if (!save) {
      ADD_FAILURE() << "nothing sent";
      continue;
    }
    const BackendRecord& f = save->options["fields"];
    EXPECT_EQ(f["coins"], std::to_string(eng::Prefs::GetInt(keys::COINS, -1)));
    EXPECT_EQ(f["gems"], std::to_string(eng::Prefs::GetInt(keys::GEMS, 0)));
    EXPECT_EQ(f["strikers"], eng::Prefs::GetStringOr(keys::STRIKERS, ""));
    TakeSaves();
    Frames(2);
    EXPECT_EQ(SavesSent(), 1);
  }
  // A purchase writes three keys and saves twice itself: nothing more goes.
  backend->calls.clear();
  StoreManager* store = StoreManager::instance;
  ASSERT_NE(store, nullptr);
  store->ShowStrore();
  store->BoughtStriker(3);
  store->BuyStriker();
  Frames(2);
  TakeSaves();
  Frames(2);
  EXPECT_EQ(SavesSent(), 2);
}

TEST_F(LeaderBoardTest, AGuestsBalanceChangesSendNothing) {
  StartGuest();
  backend->calls.clear();
  MenuManager::instance->CollectLevelUpCoins();
  eng::Prefs::SetInt(keys::GEMS, 3);
  Frames(3);
  EXPECT_EQ(SavesSent(), 0);
}

// The restore at start-up of a player who was already restored holds nothing back.
TEST_F(LeaderBoardTest, FailedRestoreAtStartUpStillSaves) {
  Start(true, [] {
    eng::Prefs::SetString(keys::NAME, "Mira");
    eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
  });
  auto lists = backend->Of("list", true);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lb->loadingFromServer);
  BackendState::AnswerList(lists[0], {}, false);
  DrainSocial();
  lb->UpdatePlayerCoins(70);
  EXPECT_EQ(SavesSent(), 1);
}

// A player who quit after a failed login restore is still owed one when he comes back signed in:
// until a start-up restore works or finds no record, the device saves nothing of its own.
TEST_F(LeaderBoardTest, AnOwedRestoreHoldsSavesBackAcrossARestart) {
  struct Case {
    const char* startUp;
    bool ok;
    bool withRecord;
    bool savesAfter;
  };
  const Case cases[] = {{"fails again", false, false, false},
                        {"works", true, true, true},
                        {"finds no record", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startUp);
    Start(true, [] {
      eng::Prefs::SetString(keys::NAME, "Ann");
      eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
      eng::Prefs::SetInt(keys::BACKEND_RESTORE_OWED, 1);  // left by the failed restore before the restart
    });
    EXPECT_TRUE(lb->SavesBlocked());
    auto lists = backend->Of("list", true);
    ASSERT_EQ(lists.size(), 1u);
    AnswerRestore(lists[0], c.ok, c.withRecord);
    lb->UpdatePlayerCoins(70);
    EXPECT_EQ(SavesSent(), c.savesAfter ? 1 : 0);
    EXPECT_EQ(eng::Prefs::GetInt(keys::BACKEND_RESTORE_OWED, 0), c.savesAfter ? 0 : 1);
    FreshDevice();
  }
}

// Saves reach the backend one at a time in the order they were made: each goes once the one
// before it is answered, so an older record never lands over a newer one.
TEST_F(LeaderBoardTest, SavesGoOutInTheOrderMade) {
  StartSignedIn();
  eng::Prefs::SetInt(keys::COINS, 500);
  lb->UpdatePlayerCoins(1);
  lb->UpdatePlayerDetail("Zed", 4);
  lb->UpdatePlayerStriker();
  lb->UpdatePlayerCoins(2);
  lb->UpdatePlayerDetails();
  EXPECT_EQ(lb->SavesWaiting(), 5u);
  const std::vector<std::string> coins = {"1", "500", "500", "2", "500"};
  for (size_t i = 0; i < coins.size(); ++i) {
    BackendCall* save = SaveOnItsWay();
    ASSERT_NE(save, nullptr) << i;
    EXPECT_EQ(save->options["fields"]["coins"], coins[i]) << i;
    if (i == 1) {
      EXPECT_EQ(save->options["playername"], "Zed");
      EXPECT_EQ(save->options["fields"].begin().key(), "avatar");
    }
    AnswerSave(save, true);
  }
  Frames(2);
  EXPECT_EQ(SavesSent(), 5);
  EXPECT_EQ(lb->SavesWaiting(), 0u);
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::BACKEND_SAVE_QUEUE, "x"), "");
}

// A save that found the backend down waits on the device and goes again, the same record, when
// the backend answers again; the player is told while saves wait. A lost save's day points never
// reached today's and the week's boards.
TEST_F(LeaderBoardTest, AFailedSaveWaitsAndGoesWhenTheBackendAnswersAgain) {
  StartSignedIn();
  lb->SAVE_RETRY_SECONDS = 1;
  eng::Toast::Clear();
  lb->saveXpAndLevels(30, 30);
  BackendCall* first = SaveOnItsWay();
  ASSERT_NE(first, nullptr);
  const std::string record = first->options.dump();
  EXPECT_EQ(first->options["fields"]["pointsDelta"], 30);
  AnswerSave(first, false);  // no answer: the backend is down
  EXPECT_NE(eng::Toast::Current().find("kept on this device"), std::string::npos) << eng::Toast::Current();
  lb->UpdatePlayerCoins(5500);  // made while the first waits: it goes after it
  EXPECT_EQ(SaveOnItsWay(), nullptr);
  EXPECT_EQ(lb->SavesWaiting(), 2u);

  Frames(70);  // the retry, a second on
  BackendCall* again = SaveOnItsWay();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->options.dump(), record);
  AnswerSave(again, false);  // still down: tried again later, and the player is not told twice
  eng::Toast::Clear();
  Frames(70);
  again = SaveOnItsWay();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->options.dump(), record);
  EXPECT_TRUE(eng::Toast::Current().empty());
  AnswerSave(again, true);
  BackendCall* coins = SaveOnItsWay();
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->options["fields"]["coins"], "5500");
  EXPECT_FALSE(coins->options["fields"].contains("pointsDelta"));
  AnswerSave(coins, true);
  EXPECT_EQ(lb->SavesWaiting(), 0u);
  EXPECT_NE(eng::Toast::Current().find("saved online"), std::string::npos) << eng::Toast::Current();
  Frames(70);
  EXPECT_EQ(SavesSent(), 4);  // each sent until taken, and then never again
}

// What the backend answered decides whether a save waits to go again or is dropped: a refusal of
// the record itself would come back the same however often it went.
TEST_F(LeaderBoardTest, OnlyASaveTheBackendCouldNotTakeJustThenGoesAgain) {
  StartSignedIn();
  lb->SAVE_RETRY_SECONDS = 1;
  struct Case {
    const char* what;
    int errorcode;
    bool again;
  };
  const Case cases[] = {
      {"no answer", 0, true},
      {"storage failure", 500, true},
      {"HTTP 502", 502, true},
      {"social unreachable", 303, true},
      {"stale time stamp", 203, true},
      {"value out of range", 103, false},
      {"another player's token", 302, false},
      {"unknown token", 301, false},
      {"bad signature", 202, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lb->UpdatePlayerDetails();
    BackendCall* save = SaveOnItsWay();
    ASSERT_NE(save, nullptr);
    AnswerSave(save, false, c.errorcode);
    EXPECT_EQ(lb->SavesWaiting(), c.again ? 1u : 0u);
    Frames(70);
    BackendCall* retry = SaveOnItsWay();
    EXPECT_EQ(retry != nullptr, c.again);
    if (retry) AnswerSave(retry, true);
    EXPECT_EQ(lb->SavesWaiting(), 0u);
  }
}

// Saves still waiting when the game shut go at the next start, before the start-up restore reads
// the backend's copy: restored first, that older copy took back what the player had earned.
TEST_F(LeaderBoardTest, WaitingSavesGoBeforeTheRestoreAtTheNextStart) {
  StartSignedIn();
  eng::Prefs::SetInt(keys::XP, 60);
  eng::Prefs::SetInt(keys::COINS, 9100);
  lb->saveXpAndLevels(60, 30);
  ASSERT_NE(SaveOnItsWay(), nullptr);
  AnswerSave(SaveOnItsWay(), false);
  game.reset();  // the player quits while the backend is down

  backend->calls.clear();
  ASSERT_NO_FATAL_FAILURE(StartGame(Headless(1)));
  Frames(2);
  lb = LeaderBoardManager::getInstance();
  ASSERT_NE(lb, nullptr);
  EXPECT_TRUE(backend->Of("list").empty());  // the restore waits
  BackendCall* save = SaveOnItsWay();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->options["points"], 60);
  EXPECT_EQ(save->options["fields"]["pointsDelta"], 30);
  EXPECT_EQ(save->options["fields"]["coins"], "9100");
  AnswerSave(save, true);
  auto lists = backend->Of("list", true);
  ASSERT_EQ(lists.size(), 1u);
  // The backend's copy is now the save's.
  BackendRecord copy = save->options;
  copy["fields"].erase("pointsDelta");
  BackendState::AnswerList(lists[0], {copy});
  DrainSocial();
  EXPECT_EQ(eng::Prefs::GetInt(keys::XP, -1), 60);
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 9100);
  EXPECT_EQ(SavesSent(), 1);
}

// A login restore waits for the saves the player's earlier session left; while the backend is down
// it is told as a failed one (the saves stay held back), and it runs once they have gone.
TEST_F(LeaderBoardTest, ALoginRestoreWaitsForThePlayersWaitingSaves) {
  StartSignedIn();
  lb->SAVE_RETRY_SECONDS = 1;
  eng::Prefs::SetInt(keys::COINS, 8800);
  lb->UpdatePlayerCoins(8800);
  AnswerSave(SaveOnItsWay(), false);
  // Signed out, and in again from the login, with the backend still down.
  social->signedIn = false;
  EXPECT_EQ(lb->SavesWaiting(), 0u);  // nobody is signed in to send them for
  ASSERT_NE(FacebookLogin::instance, nullptr);
  FacebookLogin::instance->Login();  // as the settings' button does
  DrainSocial();
  ASSERT_TRUE(social->signedIn);
  EXPECT_TRUE(backend->Of("list", true).empty());
  BackendCall* save = SaveOnItsWay();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->options["fields"]["coins"], "8800");
  AnswerSave(save, false);
  DrainSocial();  // told as a failed restore: the first name comes, and its save is held back
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Ann");
  EXPECT_TRUE(lb->SavesBlocked());
  EXPECT_TRUE(backend->Of("list", true).empty());
  EXPECT_EQ(lb->SavesWaiting(), 1u);
  // The backend answers again: the save goes, then the restore reads what it left.
  Frames(70);
  AnswerSave(SaveOnItsWay(), true);
  auto lists = backend->Of("list", true);
  ASSERT_EQ(lists.size(), 1u);
  BackendRecord copy = FullProfile();
  copy["fields"]["coins"] = "8800";
  BackendState::AnswerList(lists[0], {copy});
  DrainSocial();
  EXPECT_FALSE(lb->SavesBlocked());
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 8800);
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), "Mira");
}

// The waiting saves are stored one record a line: a damaged line is dropped with a log line, and
// the rest still go, in order; another player's wait for him to sign in again.
TEST_F(LeaderBoardTest, ADamagedWaitingSaveIsDroppedAndTheRestGo) {
  auto record = [](const std::string& id, long long points) {
    return BackendRecord{{"table", "highscores"}, {"playername", "Mira"}, {"playerid", id},
                         {"points", points},      {"source", "kelvara"},  {"fields", BackendRecord::object()}}
        .dump();
  };
  const std::string queue = "not a record\n" + record("u-77", 10) + "\n[1,2]\n{\"playerid\": 7}\n" +
                            record("someone-else", 99) + "\n" + record("u-77", 20) + "\n{\"cut off";
  StartSignedIn();
  eng::Prefs::SetString(keys::BACKEND_SAVE_QUEUE, queue);
  eng::Log::TakeRecent();
  lb->SendWaitingSaves();
  auto log = eng::Log::TakeRecent();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("a waiting save is damaged") != l.npos; }),
            4);
  std::vector<long long> sent;
  for (int i = 0; i < 5; ++i) {
    BackendCall* save = SaveOnItsWay();
    if (!save) break;
    sent.push_back(save->options["points"].get<long long>());
    AnswerSave(save, true);
  }
  EXPECT_EQ(sent, (std::vector<long long>{10, 20}));
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::BACKEND_SAVE_QUEUE, ""), record("someone-else", 99) + "\n");
}

TEST_F(LeaderBoardTest, GuestSeesListsAndTheSignInPrompt) {
  StartGuest();
  Tap("ShowLeaderBoard");
  EXPECT_TRUE(Active("LeaderBoardManager.fb"));
  EXPECT_FALSE(Active("LeaderBoardManager.playerItem"));
  EXPECT_TRUE(Active("LeaderBoardManager.loader"));
  EXPECT_TRUE(backend->Of("rank").empty());
  auto lists = backend->Of("list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(
      lists[0]->options.dump(),
      R"({"table":"highscores","page":1,"perpage":100,"mode":"alltime","highest":true,"source":"kelvara"})");
  BackendState::AnswerList(lists[0], {Record("a1", "Ann", 9000, 1, "2"), Record("b2", "<b>Bo</b>", 800, 2),
                                      Record("c3", "Cy", 70, 3, "not a number")});
  Frames(1);
  EXPECT_FALSE(Active("LeaderBoardManager.loader"));
  EXPECT_TRUE(lb->dataLoaded);
  EXPECT_EQ(lb->parentContainer->sizeDelta.y, 3 * 208 + 20);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(Label(entries[0], "Rank"), "1");
  EXPECT_EQ(Label(entries[0], "Name"), "Ann");
  EXPECT_EQ(Label(entries[0], "Points"), "9000");
  EXPECT_EQ(Picture(entries[0])->sprite, Avatars()[2]);
  EXPECT_EQ(Label(entries[1], "Name"), "<b>Bo</b>");
  EXPECT_FALSE(entries[1]->FindChild("Name")->GetComponent<eng::Text>()->richText);
  EXPECT_EQ(Picture(entries[2])->sprite, DefaultAvatar());  // unreadable avatar: the template's
  // Rows one under another.
  auto y = [](eng::GameObject* o) { return o->GetComponent<eng::RectTransform>()->anchoredPosition.y; };
  EXPECT_EQ(y(entries[1]) - y(entries[0]), 208);
  EXPECT_EQ(y(entries[2]) - y(entries[1]), 208);
  // Signing in from the prompt closes the panel, and the next opening loads the signed-in view.
  Tap("FacebookLogin.Login");
  DrainSocial();
  EXPECT_FALSE(Active("MenuManager.leaderBoardPanel"));
  EXPECT_FALSE(lb->dataLoaded);
  EXPECT_FALSE(lb->selectedText);
  ASSERT_EQ(backend->Of("list", true).size(), 1u);  // the restore
  EXPECT_EQ(backend->Of("list", true)[0]->options["perpage"], 1);
}

TEST_F(LeaderBoardTest, SignedInPlayerInTheTopHundredShowsInTheOwnRow) {
  StartSignedIn();
  Tap("ShowLeaderBoard");
  EXPECT_FALSE(Active("LeaderBoardManager.fb"));
  EXPECT_TRUE(Active("LeaderBoardManager.playerItem"));
  EXPECT_EQ(lb->playerName->text, "Mira");
  EXPECT_EQ(lb->playerRank->text, "-");
  auto ranks = backend->Of("rank");
  ASSERT_EQ(ranks.size(), 1u);
  EXPECT_EQ(ranks[0]->options.dump(),
            R"({"table":"highscores","playerid":"u-77","mode":"alltime","source":"kelvara"})");
  BackendState::AnswerRank(ranks[0], 4, 5100);
  EXPECT_EQ(lb->playerRank->text, "5");
  EXPECT_EQ(lb->playerPoint->text, "5100");
  std::vector<BackendRecord> top;
  for (int i = 0; i < 100; ++i)
    top.push_back(i == 4 ? Record("u-77", "Mira", 5100, 4)
                         : Record("p" + std::to_string(i), "P", 9000 - i, i));
  BackendState::AnswerList(backend->Of("list")[0], top);
  Frames(1);
  EXPECT_EQ(lb->parentContainer->sizeDelta.y, 20820);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 99u);
  for (auto* e : entries) EXPECT_NE(Label(e, "Name"), "Mira");
  EXPECT_EQ(Label(entries[4], "Rank"), "5");  // the row after the player's moves up
}

TEST_F(LeaderBoardTest, TabsAndReopeningSendOnlyWhatIsNeeded) {
  StartSignedIn();
  Tap("ShowLeaderBoard");
  ASSERT_EQ(backend->calls.size(), 2u);
  BackendState::AnswerRank(backend->Of("rank")[0], 0, 10);
  BackendState::AnswerList(backend->Of("list")[0], {Record("a", "A", 10, 0)});
  Frames(1);
  auto colour = [&](int i) { return lb->titles[i]->color; };
  EXPECT_EQ(colour(0), lb->states[0]);
  EXPECT_EQ(colour(1), lb->states[1]);

  game->TakeSounds();
  Tap("OnClickAllTimeLeaderBoard");  // already selected
  EXPECT_EQ(backend->calls.size(), 2u);
  EXPECT_TRUE(game->TakeSounds().empty());
  Tap("HideLeaderBoard");
  Tap("ShowLeaderBoard");  // loaded in this visit: kept
  EXPECT_EQ(backend->calls.size(), 2u);
  EXPECT_EQ(Entries().size(), 1u);

  Tap("OnClickWeeksLeaderBoard");
  ASSERT_EQ(backend->calls.size(), 4u);
  EXPECT_EQ(backend->calls[2].options["mode"], "last7days");
  EXPECT_EQ(backend->calls[3].options["mode"], "last7days");
  EXPECT_EQ(colour(0), lb->states[1]);
  EXPECT_EQ(colour(2), lb->states[0]);
  EXPECT_EQ(lb->playerRank->text, "-");
  Frames(1);
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(Active("LeaderBoardManager.loader"));

  // A tab changed before the last one answered: the old answers are dropped.
  Tap("OnClickTodaysLeaderBoard");
  EXPECT_EQ(backend->calls[5].options["mode"], "today");
  BackendState::AnswerRank(&backend->calls[2], 9, 9);
  BackendState::AnswerList(&backend->calls[3], {Record("w", "Weekly", 1, 0)});
  Frames(1);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(lb->playerRank->text, "-");
  BackendState::AnswerList(&backend->calls[5], {Record("t", "Today", 2, 0), Record("s", "S", 1, 1)});
  Frames(1);
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_EQ(Label(Entries()[0], "Name"), "Today");
}

TEST_F(LeaderBoardTest, FailedListLoadsAgainOnlyFromAnotherTab) {
  StartGuest();
  Tap("ShowLeaderBoard");
  BackendState::AnswerList(backend->Of("list")[0], {}, false);
  Frames(1);
  EXPECT_FALSE(lb->dataLoaded);
  EXPECT_FALSE(Active("LeaderBoardManager.loader"));
  EXPECT_TRUE(Entries().empty());
  Tap("HideLeaderBoard");
  Tap("ShowLeaderBoard");
  EXPECT_EQ(backend->Of("list").size(), 1u);  // the all-time tab is still the selected one
  Tap("OnClickTodaysLeaderBoard");
  EXPECT_EQ(backend->Of("list").size(), 2u);
  // A login clears the flag and the tab: the next opening loads again.
  lb->ResetLoaderFlag();
  EXPECT_EQ(lb->titles[1]->color, lb->states[1]);
  Tap("ShowLeaderBoard");
  EXPECT_EQ(backend->Of("list").size(), 3u);
}

// Dragging the list scrolls it within its ends, and the end of the drag is logged.
TEST_F(LeaderBoardTest, DraggingScrollsTheList) {
  StartGuest();
  Tap("ShowLeaderBoard");
  std::vector<BackendRecord> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(Record("p" + std::to_string(i), "P" + std::to_string(i), 100 - i, i));
  BackendState::AnswerList(backend->Of("list")[0], rows);
  Frames(30);  // the panel has finished opening
  eng::GameObject* view = game->engine().FindNamed("scrollView");
  ASSERT_NE(view, nullptr);
  const eng::RectF r = eng::RectTransform::GeometryOf(view).ScreenBounds();
  const eng::Vec2 from{r.x + r.w / 2, r.y + r.h * 0.8f};
  auto drag = [&](float dy) {
    game->Pointer("down", from);
    Frames(1);
    for (int i = 1; i <= 4; ++i) {
      game->Pointer("move", {from.x, from.y + dy * i / 4});
      Frames(1);
    }
    game->Pointer("up", {from.x, from.y + dy});
    Frames(1);
  };
  auto offset = [&] { return -lb->parentContainer->anchoredPosition.y; };
  eng::Log::TakeRecent();
  drag(-r.h * 0.5f);  // up: the rows below come into view
  EXPECT_GT(offset(), 100);
  auto log = eng::Log::TakeRecent();
  EXPECT_NE(std::find(log.begin(), log.end(), "Stopped dragging scrollView!"), log.end());
  drag(-r.h * 40);  // far past the end: stops at the last row
  const float viewHeight = eng::RectTransform::GeometryOf(view).rect.h;
  EXPECT_FLOAT_EQ(offset(), 20 * 208 + 20 - viewHeight);
  drag(r.h * 40);
  EXPECT_FLOAT_EQ(offset(), 0);
  // A new tab starts at the top.
  drag(-r.h * 0.5f);
  Tap("OnClickTodaysLeaderBoard");
  EXPECT_FLOAT_EQ(offset(), 0);
}

// A social picture: the graph path takes only a well-formed player id, and the picture may be
// gone by the time the download arrives.
TEST_F(LeaderBoardTest, SocialPicturesOfEntries) {
  StartGuest();
  Tap("ShowLeaderBoard");
  social->graph.clear();
  BackendState::AnswerList(backend->Of("list")[0],
                           {Record("p-5", "Pic", 3, 0, "-1"), Record("../me/friends?x=", "Bad", 2, 1, "-1"),
                            Record("", "Empty", 1, 2, "-1")});
  Frames(1);
  ASSERT_EQ(social->graph.size(), 1u);
  EXPECT_EQ(social->graph[0], "/p-5/picture?type=square&width=100&height=100&redirect=false");
  DrainSocial();
  ASSERT_EQ(social->fetched.size(), 1u);
  EXPECT_EQ(social->fetched[0], "https://pics.test/p.bmp");
  DrainSocial();
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_NE(Picture(entries[0])->sprite, nullptr);
  EXPECT_EQ(Picture(entries[0])->sprite->width, 2);
  EXPECT_EQ(Picture(entries[1])->sprite, DefaultAvatar());

  // The list is replaced while the pictures are on their way.
  Tap("OnClickTodaysLeaderBoard");
  BackendState::AnswerList(backend->Of("list", true)[0], {Record("p-6", "Pic", 3, 0, "-1")});
  Frames(1);
  DeliverSocialOnce();  // the graph answers; the download is asked for
  ASSERT_EQ(social->fetched.size(), 2u);
  Tap("OnClickWeeksLeaderBoard");
  Frames(1);
  DrainSocial();  // the download arrives for a picture that is gone
  EXPECT_TRUE(Entries().empty());
}

// A menu loaded again hands the new panel to the run-long object; answers asked for by the old
// menu touch neither the dead panel nor the new one.
TEST_F(LeaderBoardTest, MenuLoadedAgainTakesOverThePanel) {
  StartSignedIn();
  Tap("ShowLeaderBoard");
  BackendState::AnswerRank(backend->Of("rank")[0], 1, 1);
  BackendState::AnswerList(backend->Of("list")[0], {Record("p-1", "Old", 3, 0, "-1")});
  Frames(1);
  EXPECT_TRUE(lb->dataLoaded);
  Tap("OnClickTodaysLeaderBoard");
  eng::GameObject* oldContainer = lb->parentContainer->gameObject();
  game->engine().LoadScene("menu");
  Frames(2);
  ASSERT_EQ(LeaderBoardManager::getInstance(), lb);
  EXPECT_FALSE(lb->dataLoaded);
  ASSERT_TRUE(lb->parentContainer);
  EXPECT_NE(lb->parentContainer->gameObject(), oldContainer);
  ASSERT_EQ(lb->titles.size(), 3u);
  for (auto& t : lb->titles) EXPECT_TRUE(t);
  EXPECT_TRUE(lb->listItem && lb->loader && lb->playerName && lb->playerRank && lb->playerPoint &&
              lb->playerImage && lb->playerItem && lb->fb);
  EXPECT_FALSE(lb->selectedText);
  for (auto* c : backend->Of("rank", true)) BackendState::AnswerRank(c, 7, 7);
  for (auto* c : backend->Of("list", true)) BackendState::AnswerList(c, {Record("x", "Stale", 1, 0)});
  DrainSocial();
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(lb->playerRank->text, "-");
  EXPECT_FALSE(lb->dataLoaded);
  Tap("ShowLeaderBoard");
  EXPECT_EQ(backend->Of("list", true).size(), 1u);
}

// The panel as a player sees it, written where KELVARA_LEADERBOARD_SHOT asks (to look at).
TEST_F(LeaderBoardTest, PanelRendersWithEntries) {
  StartSignedIn();
  Tap("ShowLeaderBoard");
  BackendState::AnswerRank(backend->Of("rank")[0], 6, 4410);
  std::vector<BackendRecord> top = {Record("a", "Priya", 98200, 1, "3"), Record("b", "Tomasz", 75010, 2, "5"),
                                    Record("c", "Lin", 64000, 3, "1"),
                                    Record("d", "Okonkwo-Baptiste", 51990, 4, "6"),
                                    Record("e", "Sam", 8000, 5, "7")};
  BackendState::AnswerList(backend->Of("list")[0], top);
  Frames(30);
  const char* keep = std::getenv("KELVARA_LEADERBOARD_SHOT");
  const std::string path = keep ? keep : (dir / "leaderboard.png").string();
  std::string why;
  ASSERT_TRUE(game->Screenshot(path, &why)) << why;
  EXPECT_GT(fs::file_size(path), 1000u);
}

}  // namespace
