/*
 * Follows XP from an award to the level, the labels, the backend and the level-up panel.
 * UpdatePlayerPoints adds the award to the stored XP, works out the level from the threshold
 * table, raises LEVEL_UP when the target is reached and saves for a signed-in player;
 * setLevelAndXP refreshes level and labels from the stored XP. Both need the threshold table to be
 * loaded. LevelsTest checks this on a bare object, and the LevelsHandOver tests carry the flag and
 * the manager through scene loads.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Game.h"
#include "platform/engine/Engine.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Canvas.h"
#include "profile/BackendSync.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "scenes/menu/ProfilePanels.h"
#include "shell/MenuManager.h"

using namespace kel;

namespace {

constexpr float kFrame = 1.f / 60.f;

// The label shows the current XP, a yellow slash in rich text, then the XP target, such as 450 and
// 750 at level 3.
std::string XpLabel(int xp, int target) {
  return std::to_string(xp) + "<color=#ffff00ff>/</color>" + std::to_string(target);
}

// A LeaderBoardManager with two labels in a live engine over an empty in-memory store.
class LevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    engine_.MakeCurrent();
    lb_ = engine_.CreateObject("LeaderBoardManager")->AddComponent<LeaderBoardManager>();
    level_ = engine_.CreateObject("levelText")->AddComponent<eng::Text>();
    xp_ = engine_.CreateObject("xpText")->AddComponent<eng::Text>();
    lb_->levelText = level_;
    lb_->xpText = xp_;
    engine_.Frame(kFrame);
    ASSERT_EQ(LeaderBoardManager::getInstance(), lb_);
    lb_->fillLevels();  // as the first second after start does
  }
  void TearDown() override { eng::Prefs::Install(nullptr); }

  static int Stored(const char* key) { return eng::Prefs::GetInt(key, -99); }

  eng::Engine engine_;
  LeaderBoardManager* lb_ = nullptr;
  eng::Text* level_ = nullptr;
  eng::Text* xp_ = nullptr;
};

TEST_F(LevelsTest, LevelFromXpTable) {
  struct Case {
    int xp, level, target;
  };
  // The level is one more than the number of thresholds at or below the XP, so 199 gives 1 and 200
  // gives 2. It stops at 20: from 85000 on, the target stays at 100000 even once the XP has passed
  // it.
  const Case cases[] = {
      {0, 1, 200},     {199, 1, 200},      {200, 2, 450},       {449, 2, 450},        {450, 3, 750},
      {1200, 5, 2900}, {84999, 19, 85000}, {85000, 20, 100000}, {100000, 20, 100000}, {250000, 20, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xp);
    eng::Prefs::SetInt(keys::XP, c.xp);
    lb_->setLevelAndXP();
    EXPECT_EQ(Stored(keys::LEVEL), c.level);
    EXPECT_EQ(level_->text, std::to_string(c.level));
    EXPECT_EQ(xp_->text, XpLabel(c.xp, c.target));
  }
}

// Flag and level are decided separately. The level comes from the table, while LEVEL_UP is raised
// when the new XP reaches NEXT_XP if that key is stored, otherwise the target of the stored level.
// With NEXT_XP at 400, going from 400 to 410 flags although the level stays 2; with NEXT_XP at
// 10000, going from 440 to 450 reaches level 3 without a flag.
TEST_F(LevelsTest, AwardsTable) {
  struct Case {
    const char* what;
    int xp;
    std::optional<int> level, nextXp;
    int award;
    int xpAfter, levelAfter, levelUp;
  };
  const Case cases[] = {
      {"first points", 0, std::nullopt, std::nullopt, 199, 199, 1, 0},
      {"reaches the first threshold", 0, std::nullopt, std::nullopt, 200, 200, 2, 1},
      {"a win at level 2", 400, 2, std::nullopt, 50, 450, 3, 1},
      {"two thresholds in one award", 700, 3, std::nullopt, 500, 1200, 5, 1},
      {"top level flags nothing", 90000, 20, std::nullopt, 100, 90100, 20, 0},
      {"reaching the top level", 84990, 19, std::nullopt, 10, 85000, 20, 1},
      {"next_xp brings the level-up forward", 400, 2, 400, 10, 410, 2, 1},
      {"next_xp holds it back", 440, 2, 10000, 10, 450, 3, 0},
      {"a stored level 0 reads as 1", 150, 0, std::nullopt, 60, 210, 2, 1},
      {"a negative stored level reads as 1", 10, -5, std::nullopt, 20, 30, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a clean store, a NEXT_XP or LEVEL_UP left by one row would decide the next.
    eng::Prefs::DeleteAll();
    eng::Prefs::SetInt(keys::XP, c.xp);
    if (c.level) eng::Prefs::SetInt(keys::LEVEL, *c.level);
    if (c.nextXp) eng::Prefs::SetInt(keys::NEXT_XP, *c.nextXp);
    EXPECT_EQ(lb_->UpdatePlayerPoints(c.award), c.xpAfter);
    EXPECT_EQ(Stored(keys::XP), c.xpAfter);
    EXPECT_EQ(Stored(keys::LEVEL), c.levelAfter);
    EXPECT_EQ(eng::Prefs::GetInt(keys::LEVEL_UP, 0), c.levelUp);
    EXPECT_EQ(level_->text, std::to_string(c.levelAfter));
  }
}

// 2147483600 + 100 would pass the int maximum of 2147483647, so the sum stops there instead of
// turning negative and dropping the level.
TEST_F(LevelsTest, AnAwardNearTheTopOfTheRangeDoesNotWrap) {
  eng::Prefs::SetInt(keys::XP, 2147483600);
  eng::Prefs::SetInt(keys::LEVEL, 20);
  EXPECT_EQ(lb_->UpdatePlayerPoints(100), 2147483647);
  EXPECT_EQ(Stored(keys::LEVEL), 20);
}

TEST_F(LevelsTest, TableWithoutSeparatorStaysUnloaded) {
  lb_->LEVELS = "5000";
  lb_->levels.reset();  // as on a fresh start
  eng::Prefs::SetInt(keys::XP, 300);
  lb_->setLevelAndXP();
  EXPECT_FALSE(lb_->levels.has_value());
  EXPECT_FALSE(eng::Prefs::HasKey(keys::LEVEL));
  EXPECT_EQ(level_->text, "");
  // With no table the award is refused as a whole: -1 comes back, and neither the XP nor the flag
  // is written.
  EXPECT_EQ(lb_->UpdatePlayerPoints(50), -1);
  EXPECT_EQ(Stored(keys::XP), 300);
  EXPECT_FALSE(eng::Prefs::HasKey(keys::LEVEL_UP));
}

TEST_F(LevelsTest, EmptyTableIsGenerated) {
  lb_->LEVELS = "";
  lb_->fillLevels();
  ASSERT_TRUE(lb_->levels.has_value());
  const std::vector<int>& t = *lb_->levels;
  ASSERT_EQ(t.size(), 200u);
  EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 6), (std::vector<int>{200, 450, 750, 1100, 1500, 1950}));
  // The gap between neighbours grows by 50: t[i] is t[i-1] + 50 * i + 200, so t[1] is 200 + 50 +
  // 200 = 450 and t[2] is 450 + 100 + 200 = 750.
  EXPECT_EQ(t[199], t[198] + 50 * 199 + 200);
  eng::Prefs::SetInt(keys::XP, 1500);
  lb_->setLevelAndXP();
  EXPECT_EQ(Stored(keys::LEVEL), 6);
}

TEST_F(LevelsTest, FirstLevelWorkedOutOneSecondAfterStart) {
  eng::Prefs::SetInt(keys::XP, 800);
  // With the frame from SetUp, 51 frames make 0.85 seconds and 71 make about 1.18, so both checks
  // keep clear of the one-second mark and don't hang on rounding.
  for (int i = 0; i < 50; ++i) engine_.Frame(kFrame);
  EXPECT_FALSE(eng::Prefs::HasKey(keys::LEVEL));
  for (int i = 0; i < 20; ++i) engine_.Frame(kFrame);
  EXPECT_EQ(Stored(keys::LEVEL), 4);
  EXPECT_EQ(xp_->text, XpLabel(800, 1100));
}

// A signed-in player, for the backend saves.
struct SignedIn : eng::OfflineSocialPackage {
  bool IsInitialized() const override { return true; }
  bool IsLoggedIn() const override { return true; }
  std::string UserId() const override { return "u-77"; }
};

// Keeps what reaches the backend.
struct SavesKept : eng::OfflineGameBackend {
  explicit SavesKept(std::vector<BackendRecord>& out) : sent(out) {}
  void Save(const BackendRecord& r, const std::string&, eng::BackendSaveCallback cb) override {
    sent.push_back(r);
    if (cb) cb(BackendResponse{true, 0, ""});
  }
  std::vector<BackendRecord>& sent;
};

TEST_F(LevelsTest, AwardsReachTheBackendOnlyForASignedInPlayer) {
  std::vector<BackendRecord> sent;
  eng::GameBackend::Install(std::make_unique<SavesKept>(sent));
  eng::Prefs::SetInt(keys::XP, 400);
  eng::Prefs::SetInt(keys::LEVEL, 2);
  lb_->UpdatePlayerPoints(50);
  lb_->UpdatePlayerStriker();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(Stored(keys::XP), 450);  // the guest's award still counts on the device

  eng::SocialPackage::Install(std::make_unique<SignedIn>());
  lb_->UpdatePlayerPoints(25);
  lb_->UpdatePlayerStriker();
  // Both are uninstalled before the ASSERT below, which returns on failure and would otherwise
  // leave them in place for later tests, with the backend still referring to the dead local
  // vector.
  eng::SocialPackage::Install(nullptr);
  eng::GameBackend::Install(nullptr);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["playerid"], "u-77");
  EXPECT_EQ(sent[0]["points"], 475);
  // 450 + 25 is 475, short of the 750 that ends level 3; the level is sent as text, the points as
  // numbers.
  EXPECT_EQ(sent[0]["fields"]["levels"], "3");
  EXPECT_EQ(sent[0]["fields"]["pointsDelta"], 25);
  EXPECT_EQ(sent[0]["fields"]["strikers"], "");  // never bought one
  EXPECT_FALSE(sent[1]["fields"].contains("pointsDelta"));
}

// The run-long object across scene loads: an award made in a match flags the level-up, and the
// menu loaded again hands its labels to the survivor, which shows the new level there.
TEST(LevelsHandOver, LevelUpFromAMatchShowsBackInTheMenu) {
  eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
  eng::Prefs::SetInt(keys::XP, 700);
  eng::Prefs::SetInt(keys::LEVEL, 3);
  // Both scenes create their own LeaderBoardManager, so each load after the first brings a second
  // copy that must yield to the survivor.
  eng::SceneRegistry::Register("levels_test_menu", [](eng::Engine& e) {
    e.CreateObject("LeaderBoardManager")->AddComponent<LeaderBoardManager>();
    auto* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    BuildProfilePanels(e, canvas);
  });
  eng::SceneRegistry::Register("levels_test_match", [](eng::Engine& e) {
    e.CreateObject("LeaderBoardManager")->AddComponent<LeaderBoardManager>();
  });
  {
    eng::Engine e;
    e.MakeCurrent();
    ASSERT_TRUE(e.LoadSceneNow("levels_test_menu"));
    for (int i = 0; i < 70; ++i) e.Frame(kFrame);
    LeaderBoardManager* survivor = LeaderBoardManager::getInstance();
    ASSERT_NE(survivor, nullptr);
    ASSERT_NE(survivor->levelText.get(), nullptr);
    EXPECT_EQ(survivor->levelText->text, "3");

    ASSERT_TRUE(e.LoadSceneNow("levels_test_match"));
    e.Frame(kFrame);
    EXPECT_EQ(LeaderBoardManager::getInstance(), survivor);
    EXPECT_EQ(survivor->levelText.get(), nullptr);  // the menu's labels went with the menu
    // The award has to work with no labels attached: 700 + 500 passes 750 and 1100, giving level 5
    // and the flag.
    EXPECT_EQ(survivor->UpdatePlayerPoints(500), 1200);
    EXPECT_EQ(eng::Prefs::GetInt(keys::LEVEL_UP, 0), 1);
    EXPECT_EQ(eng::Prefs::GetInt(keys::LEVEL, 0), 5);

    ASSERT_TRUE(e.LoadSceneNow("levels_test_menu"));
    // One frame is enough here: the survivor fills the new labels without another wait of a
    // second.
    e.Frame(kFrame);
    EXPECT_EQ(LeaderBoardManager::getInstance(), survivor);
    EXPECT_EQ(e.FindObjectsOfType<LeaderBoardManager>(true).size(), 1u);
    auto* shown = e.FindNamed("LeaderBoardManager.levelText", true);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(survivor->levelText.get(), shown->GetComponent<eng::Text>());
    EXPECT_EQ(survivor->levelText->text, "5");
    EXPECT_EQ(survivor->xpText->text, XpLabel(1200, 2900));
  }
  eng::Prefs::Install(nullptr);
}

// The same path through the game's own scenes: the menu's controllers wake after the run-long
// objects, and the owed panel must still show.
TEST(LevelsHandOver, TheMenuShowsTheLevelUpOwedByAMatch) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kelvara_levels_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    // The inner block ends the game before the directory holding its prefs.db is deleted.
    kel::Options o;
    o.headless = true;
    o.seed = 3;
    o.prefsPath = (dir / "prefs.db").string();
    kel::Game game(o);
    std::string error;
    ASSERT_TRUE(game.Start(&error)) << error;
    eng::Prefs::SetString(keys::NAME, "Ann");
    eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
    eng::Prefs::SetInt(keys::XP, 700);
    eng::Prefs::SetInt(keys::LEVEL, 3);
    // More than a second passes, so the first level calculation is over before the scene changes.
    for (int i = 0; i < 70; ++i) game.Frame(kFrame);
    game.engine().LoadScene("CarromOffline");
    game.Frame(kFrame);
    game.Frame(kFrame);
    ASSERT_EQ(game.engine().sceneName(), "CarromOffline");
    LeaderBoardManager* lb = LeaderBoardManager::getInstance();
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->UpdatePlayerPoints(500), 1200);

    game.engine().LoadScene("menu");
    for (int i = 0; i < 3; ++i) game.Frame(kFrame);
    EXPECT_EQ(LeaderBoardManager::getInstance(), lb);
    auto* panel = game.engine().FindNamed("MenuManager.levelUpPanel", true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activeInHierarchy());
    // The flag is back at 0 once the panel shows, and the default of -1 tells a stored 0 from a
    // missing key.
    EXPECT_EQ(eng::Prefs::GetInt(keys::LEVEL_UP, -1), 0);
    EXPECT_EQ(game.LabelText("MenuManager.levelNumber").value_or(""), "5");
    EXPECT_EQ(game.LabelText("LeaderBoardManager.levelText").value_or(""), "5");
  }
  fs::remove_all(dir);
}

}  // namespace
