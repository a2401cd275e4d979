// The back key (Escape) in the three board scenes, pressed as the window delivers it: it opens the
// scene's quit dialog and a second press shuts it; the dialog's own buttons stay or leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "platform/ui/RectTransform.h"
#include "profile/StoredKeys.h"
#include "support/HeadlessGame.h"

namespace {

constexpr float kFrame = 1 / 60.f;

struct BoardScene {
  const char* scene;
  const char* controller;  // the scene's controller, as its objects' aliases name it
  const char* leave;       // the dialog's button that leaves
};

const BoardScene kScenes[] = {{"CarromOffline", "OfflineGameManager", "LeaveAndGoHome"},
                              {"CarromMasterStrike", "MasterStrikeManager", "GoToHome"},
                              {"CarromHelp", "HelpManager", "GoToHome"}};

class BackKeyTest : public kel::testing::HeadlessGame {
 protected:
  void Open(const BoardScene& s) {
    kel::Options o = Headless(5, s.scene);
    ASSERT_NO_FATAL_FAILURE(EarlierRun(o, [] {
      // A player who has done the tutorial: the challenge opens on its start panel.
      eng::Prefs::SetString(kel::keys::NAME, "Ann");
    }));
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    Frames(30);
    game->TakeSounds();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(kFrame);
  }
  void Back() {
    game->Back();
    Frames(1);
  }
  eng::GameObject* Dialog(const BoardScene& s) {
    return game->engine().FindNamed(std::string(s.controller) + ".quitPanel", true);
  }
  bool Shown(const BoardScene& s) { return Dialog(s) && Dialog(s)->activeInHierarchy(); }
  int Clicks() {
    auto played = game->TakeSounds();
    return static_cast<int>(std::count(played.begin(), played.end(), "click"));
  }
  static eng::GameObject* Below(eng::GameObject* o, const std::string& name) {
    for (auto* ch : o->children()) {
      if (ch->name == name) return ch;
      if (auto* found = Below(ch, name)) return found;
    }
    return nullptr;
  }
  // A finger on the dialog's button of that name, once the dialog has finished opening.
  void TapInDialog(const BoardScene& s, const std::string& button) {
    Frames(20);
    eng::GameObject* b = Below(Dialog(s), button);
    ASSERT_NE(b, nullptr) << button;
    eng::RectF r = eng::RectTransform::GeometryOf(b).ScreenBounds();
    eng::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    game->Pointer("down", at);
    Frames(1);
    game->Pointer("up", at);
    Frames(2);
  }
};

TEST_F(BackKeyTest, OpensTheQuitDialogAndASecondPressShutsIt) {
  for (const BoardScene& s : kScenes) {
    SCOPED_TRACE(s.scene);
    ASSERT_NO_FATAL_FAILURE(Open(s));
    ASSERT_NE(Dialog(s), nullptr);
    EXPECT_FALSE(Shown(s));
    Back();
    EXPECT_TRUE(Shown(s));
    EXPECT_EQ(Clicks(), 1);
    // The dialog is the top of the canvas: its card is over whatever panel the scene shows.
    eng::GameObject* canvas = Dialog(s)->parent();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->children().back(), Dialog(s));
    Back();
    EXPECT_FALSE(Shown(s));
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(game->engine().sceneName(), s.scene);
  }
}

TEST_F(BackKeyTest, TheDialogStaysOrLeavesForTheMenu) {
  for (const BoardScene& s : kScenes) {
    SCOPED_TRACE(s.scene);
    ASSERT_NO_FATAL_FAILURE(Open(s));
    Back();
    TapInDialog(s, "OnCancelQuitClicked");
    EXPECT_FALSE(Shown(s));
    EXPECT_EQ(game->engine().sceneName(), s.scene);
    Back();
    ASSERT_TRUE(Shown(s));
    TapInDialog(s, s.leave);
    EXPECT_EQ(game->engine().sceneName(), "menu");
  }
}

}  // namespace
