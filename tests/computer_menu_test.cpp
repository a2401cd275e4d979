// The way into a match against the computer from the menu: the home screen's button on every window
// shape, the level picker with the stored record against each level, and each level's match.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/engine/GameObject.h"
#include "platform/store/Prefs.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/ComputerRecord.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "support/HeadlessGame.h"
#include "support/ScriptedRun.h"

namespace {

using kel::LevelManager;

// A different count on every key, so that a level or a side read from the wrong key shows.
void StoredRecords() {
  eng::Prefs::SetString(kel::keys::NAME, "Guest1234");
  eng::Prefs::SetInt(kel::keys::EXISTING_PLAYER, 0);
  eng::Prefs::SetInt(kel::keys::COMPUTER_EASY_WINS, 3);
  eng::Prefs::SetInt(kel::keys::COMPUTER_EASY_LOSSES, 1);
  eng::Prefs::SetInt(kel::keys::COMPUTER_MEDIUM_WINS, 0);
  eng::Prefs::SetInt(kel::keys::COMPUTER_MEDIUM_LOSSES, 5);
  eng::Prefs::SetInt(kel::keys::COMPUTER_HARD_WINS, 2);
  eng::Prefs::SetInt(kel::keys::COMPUTER_HARD_LOSSES, 7);
}

class ComputerMenu : public kel::testing::HeadlessGame {
 protected:
  void Start(int width = 1080, int height = 1920) {
    game.reset();
    kel::Options o = Headless(1);
    o.width = width;
    o.height = height;
    ASSERT_NO_FATAL_FAILURE(EarlierRun(o, StoredRecords));
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    Frames(2);
    ASSERT_NE(kel::MenuManager::instance, nullptr);
    game->TakeSounds();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1 / 60.f);
  }
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
  }
  eng::GameObject* Find(const std::string& name) { return game->engine().FindNamed(name, true); }
  bool Active(const std::string& name) {
    auto* o = Find(name);
    return o && o->activeInHierarchy();
  }
  std::string TextOf(const std::string& name) {
    auto* o = Find(name);
    auto* t = o ? o->GetComponent<eng::Text>() : nullptr;
    return t ? t->text : "<missing " + name + ">";
  }
  int Clicks() {
    auto s = game->TakeSounds();
    return static_cast<int>(std::count(s.begin(), s.end(), "click"));
  }
  // The child of `parent` that answers to `name`.
  eng::GameObject* ChildNamed(eng::GameObject* parent, const std::string& name) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->GetChild(i)->AnswersTo(name)) return parent->GetChild(i);
    return nullptr;
  }
};

TEST_F(ComputerMenu, TheButtonOpensThePickerWithTheRecordOfEachLevel) {
  Start();
  EXPECT_FALSE(Active("MenuManager.computerPanel"));
  Tap("OnComputerClicked");
  Frames(1);
  EXPECT_TRUE(Active("MenuManager.computerPanel"));
  EXPECT_EQ(Clicks(), 1);
  EXPECT_FALSE(game->engine().sceneLoadPending());

  struct Case {
    int level;
    const char* name;
    const char* recordField;
    const char* record;
  };
  const Case cases[] = {{0, "Easy", "MenuManager.easyRecordText", "Won 3  Lost 1"},
                        {1, "Medium", "MenuManager.mediumRecordText", "Won 0  Lost 5"},
                        {2, "Hard", "MenuManager.hardRecordText", "Won 2  Lost 7"}};
  for (const Case& c : cases) {
    // The record sits on the button that plays that level, under its name.
    auto* button = Find("OnComputerLevelClicked:" + std::to_string(c.level));
    ASSERT_NE(button, nullptr) << c.name;
    auto* caption = ChildNamed(button, "caption");
    ASSERT_NE(caption, nullptr) << c.name;
    EXPECT_EQ(caption->GetComponent<eng::Text>()->text, c.name);
    auto* record = ChildNamed(button, c.recordField);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->GetComponent<eng::Text>()->text, c.record) << c.name;
  }
}

TEST_F(ComputerMenu, ThePickerReadsTheRecordEachTimeItOpens) {
  Start();
  Tap("OnComputerClicked");
  EXPECT_EQ(TextOf("MenuManager.hardRecordText"), "Won 2  Lost 7");
  Tap("CloseComputerPanel");
  // A match finished since: the next opening shows it.
  kel::RecordComputerMatch(kel::COMPUTER_HARD, true);
  kel::RecordComputerMatch(kel::COMPUTER_EASY, false);
  Tap("OnComputerClicked");
  EXPECT_EQ(TextOf("MenuManager.hardRecordText"), "Won 3  Lost 7");
  EXPECT_EQ(TextOf("MenuManager.easyRecordText"), "Won 3  Lost 2");
  EXPECT_EQ(TextOf("MenuManager.mediumRecordText"), "Won 0  Lost 5");
}

TEST_F(ComputerMenu, EachLevelStartsTheSameDeviceMatchAgainstTheComputer) {
  Start();
  for (int level : {kel::COMPUTER_EASY, kel::COMPUTER_MEDIUM, kel::COMPUTER_HARD}) {
    SCOPED_TRACE(level);
    auto* manager = LevelManager::instance;
    ASSERT_NE(manager, nullptr);
    // Left over from an earlier choice: the tap must set both.
    manager->gameMode = kel::OFFLINE_MODE;
    manager->computerLevel = static_cast<kel::ComputerLevel>((level + 1) % 3);
    Tap("OnComputerClicked");
    game->TakeSounds();
    Tap("OnComputerLevelClicked:" + std::to_string(level));
    EXPECT_EQ(manager->gameMode, kel::COMPUTER_MODE);
    EXPECT_EQ(manager->computerLevel, level);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_TRUE(game->engine().sceneLoadPending());
    Frames(1);
    EXPECT_EQ(game->engine().sceneName(), "CarromOffline");
    EXPECT_EQ(kel::MenuManager::instance, nullptr);
    game->engine().LoadScene("menu");
    Frames(2);
    ASSERT_EQ(game->engine().sceneName(), "menu");
  }
}

TEST_F(ComputerMenu, CloseAndTheBackKeyClosePickerWithoutAskingToQuit) {
  Start();
  const std::vector<std::pair<const char*, std::function<void()>>> closers = {
      {"close button", [this] { Tap("CloseComputerPanel"); }},
      {"back key", [this] { game->Back(); }},
  };
  for (const auto& [how, close] : closers) {
    SCOPED_TRACE(how);
    Tap("OnComputerClicked");
    Frames(1);
    ASSERT_TRUE(Active("MenuManager.computerPanel"));
    game->TakeSounds();
    close();
    Frames(1);
    EXPECT_FALSE(Active("MenuManager.computerPanel"));
    EXPECT_FALSE(Active("MenuManager.quitPanel"));
    EXPECT_EQ(Clicks(), 1);
    EXPECT_FALSE(game->engine().sceneLoadPending());
    EXPECT_EQ(LevelManager::instance->gameMode, kel::MULTIPLAYER);  // nothing was chosen
  }
  // With the picker closed the back key asks before quitting, as before.
  game->Back();
  Frames(1);
  EXPECT_TRUE(Active("MenuManager.quitPanel"));
}

// On every window shape the game supports, the button is on the screen, clear of its neighbours and
// of the bottom bar, and a finger's press on it opens the picker.
TEST_F(ComputerMenu, TheButtonFitsAndAnswersAPressOnEveryWindowShape) {
  struct Shape {
    const char* name;
    int width, height;
  };
  const Shape shapes[] = {{"9x21", 450, 1050}, {"9x19.5", 450, 975}, {"9x16", 540, 960}, {"3x4", 720, 960}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(Start(s.width, s.height));
    // A new player's menu, with the tutorial first, is the longest.
    auto* menu = Find("MenuManager.menuPanelHelp");
    ASSERT_TRUE(menu && menu->activeInHierarchy());
    auto* button = ChildNamed(menu, "OnComputerClicked");
    ASSERT_NE(button, nullptr);
    const eng::RectF r = button->GetComponent<eng::RectTransform>()->ScreenRect();
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, s.width);
    EXPECT_LE(r.y + r.h, s.height);
    auto overlaps = [](const eng::RectF& a, const eng::RectF& b) {
      return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    std::vector<eng::GameObject*> others = {Find("bottomBar"), Find("MenuManager.rewardContainer")};
    for (int i = 0; i < menu->childCount(); ++i)
      if (menu->GetChild(i) != button) others.push_back(menu->GetChild(i));
    for (auto* o : others) {
      ASSERT_NE(o, nullptr);
      EXPECT_FALSE(overlaps(r, o->GetComponent<eng::RectTransform>()->ScreenRect())) << o->name;
    }
    // Every button of the column stays above the bottom bar.
    const eng::RectF bar = Find("bottomBar")->GetComponent<eng::RectTransform>()->ScreenRect();
    for (int i = 0; i < menu->childCount(); ++i) {
      const eng::RectF b = menu->GetChild(i)->GetComponent<eng::RectTransform>()->ScreenRect();
      EXPECT_LT(b.y + b.h, bar.y) << menu->GetChild(i)->name;
    }

    const eng::Vec2 mid{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    game->Pointer("down", mid);
    Frames(1);
    game->Pointer("up", mid);
    Frames(2);
    EXPECT_TRUE(Active("MenuManager.computerPanel"));
  }
}

// The names a script uses, through the real program.
class ComputerMenuScript : public kel::testing::ScriptedRun {};

TEST_F(ComputerMenuScript, AScriptPicksALevelAndThePickerShowsTheStoredRecord) {
  auto d = Run(R"({"prefs": {"name": "Guest1234", "computer_medium_wins": 4, "computer_medium_losses": 6}}
{"frames": 5}
{"tap": "MenuManager.OnComputerClicked"}
{"frames": 10}
{"dump": ["active:MenuManager.computerPanel", "text:MenuManager.mediumRecordText", "text:MenuManager.easyRecordText", "sounds"]}
{"tap": "OnComputerLevelClicked:1"}
{"frames": 5}
{"dump": ["scene"]}
)");
  ASSERT_EQ(d.size(), 2u) << stderrText;
  EXPECT_EQ(d[0]["active:MenuManager.computerPanel"], true);
  EXPECT_EQ(d[0]["text:MenuManager.mediumRecordText"], "Won 4  Lost 6");
  EXPECT_EQ(d[0]["text:MenuManager.easyRecordText"], "Won 0  Lost 0");
  EXPECT_NE(std::find(d[0]["sounds"].begin(), d[0]["sounds"].end(), "click"), d[0]["sounds"].end());
  EXPECT_EQ(d[1]["scene"], "CarromOffline");
}

}  // namespace
