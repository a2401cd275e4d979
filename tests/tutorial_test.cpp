// The scene "CarromHelp", headless, played with the pointer as a player would: the welcome panel,
// the slide and its hints, the refusal to aim before the handle was held, the shot, completion and
// the hand-over to the first online match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Game.h"
#include "mechanics/BoardBody.h"
#include "modes/HelpManager.h"
#include "modes/HelpStriker.h"
#include "platform/audio/AudioSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

constexpr float kFrame = 1 / 60.f;
constexpr float kHandleY = -3.17f;

class TutorialTest : public kel::testing::HeadlessGame {
 protected:
  void SetUp() override {
    HeadlessGame::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartGame(Headless(7, "CarromHelp")));
    Run(2 * kFrame);
  }

  eng::Engine& engine() { return game->engine(); }
  eng::GameObject* Named(const std::string& n) { return engine().FindNamed(n, true); }
  bool Active(const std::string& n) {
    auto* o = Named(n);
    return o && o->activeInHierarchy();
  }
  kel::HelpManager* help() { return kel::HelpManager::instance; }
  eng::GameObject* striker() { return Named("HelpManager.striker"); }
  kel::BoardBody* strikerBody() { return striker()->GetComponent<kel::BoardBody>(); }
  std::string HelpText() { return game->LabelText("HelpManager.helpText").value_or("<none>"); }

  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) {
      game->Frame(kFrame);
      for (auto& s : game->TakeSounds()) sounds.push_back(s);
      for (auto& l : eng::Log::TakeRecent()) log.push_back(l);
    }
  }
  void Tap(const std::string& button) {
    std::string why;
    ASSERT_TRUE(game->Tap(button, &why)) << why;
    Run(3 * kFrame);
  }
  void Pointer(const char* kind, eng::Vec2 world) { game->Pointer(kind, game->WorldToScreen(world)); }

  // Takes hold of the handle, slides it to x in two steps and, unless told not to, lets go.
  void Slide(float x, bool release = true) {
    const float from = Named("HelpManager.strikerHandler")->transform.position().x;
    Pointer("down", {from, kHandleY});
    Run(2 * kFrame);
    Pointer("move", {(from + x) / 2, kHandleY});
    Run(2 * kFrame);
    Pointer("move", {x, kHandleY});
    Run(2 * kFrame);
    if (!release) return;
    Pointer("up", {x, kHandleY});
    Run(2 * kFrame);
  }
  // Presses the striker and pulls the finger to `pull` (striker minus finger); lets go unless told not to.
  void Pull(eng::Vec2 pull, bool release = true) {
    const eng::Vec2 at = striker()->transform.position().xy();
    Pointer("down", at);
    Run(2 * kFrame);
    Pointer("move", at - pull * 0.5f);
    Run(2 * kFrame);
    Pointer("move", at - pull);
    Run(3 * kFrame);
    if (!release) return;
    Pointer("up", at - pull);
    Run(kFrame);
  }
  // Runs until the tutorial's completion panel is up.
  bool UntilComplete(float maxSeconds = 15) {
    for (int i = 0; i < static_cast<int>(maxSeconds / kFrame); ++i) {
      if (Active("HelpManager.hepCompletePanel")) return true;
      Run(kFrame);
    }
    return false;
  }
  int Count(const std::string& sound) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
  }
  const std::vector<eng::SoundEvent>& Events() { return engine().Get<eng::AudioSystem>()->Events(); }
  bool StoppedAfter(const std::string& clip, size_t from) {
    const auto& ev = Events();
    for (size_t i = from; i < ev.size(); ++i)
      if (ev[i].kind == eng::SoundEvent::Stop && ev[i].clip == clip) return true;
    return false;
  }

  std::vector<std::string> sounds, log;
};

TEST_F(TutorialTest, WelcomeThenTheSlideHintsAndTextsInOrder) {
  ASSERT_NE(help(), nullptr);
  EXPECT_TRUE(Active("HelpManager.tutorialWelcomePanel"));
  for (const char* hidden :
       {"HelpManager.striker", "HelpManager.strikerHandler", "HelpManager.helpPanel",
        "HelpManager.dragBubble", "HelpManager.dragHelpRight", "HelpManager.dragHelpDown",
        "HelpManager.hepCompletePanel", "HelpManager.gameoverPartile"})
    EXPECT_FALSE(Active(hidden)) << hidden;
  EXPECT_EQ(Count("player_turn"), 1);

  Tap("ContinueTutorial");
  EXPECT_FALSE(Active("HelpManager.tutorialWelcomePanel"));
  EXPECT_EQ(Count("click"), 1);
  EXPECT_TRUE(Active("HelpManager.helpPanel"));
  EXPECT_EQ(HelpText(), "Drag the striker left or right");
  for (const char* shown : {"HelpManager.dragBubble", "HelpManager.dragHelpRight", "HelpManager.striker",
                            "HelpManager.strikerHandler"})
    EXPECT_TRUE(Active(shown)) << shown;
  EXPECT_FALSE(Active("HelpManager.dragHelpDown"));
  EXPECT_FALSE(help()->isDragged);

  // Holding the handle opens aiming and takes the step-1 hints away; the text waits for the release.
  Slide(-0.8f, false);
  EXPECT_TRUE(help()->isDragged);
  EXPECT_FALSE(Active("HelpManager.dragBubble"));
  EXPECT_FALSE(Active("HelpManager.dragHelpRight"));
  EXPECT_EQ(HelpText(), "Drag the striker left or right");
  EXPECT_FALSE(Active("HelpManager.dragHelpDown"));
  EXPECT_NEAR(striker()->transform.position().x, -0.8f, 1e-4f);
  EXPECT_NEAR(striker()->transform.position().y, -kel::board::kBaselineY, 1e-4f);

  Pointer("up", {-0.8f, kHandleY});
  Run(2 * kFrame);
  EXPECT_EQ(HelpText(), "Now pull the striker down to aim and release");
  EXPECT_TRUE(Active("HelpManager.dragHelpDown"));
  EXPECT_TRUE(Active("HelpManager.helpPanel"));

  // Past the end of the track the striker stops at the end circle.
  Slide(-4);
  EXPECT_NEAR(striker()->transform.position().x, -kel::board::kBaselineEndX, 1e-4f);
}

// Before the handle was ever held, a pull on the striker shows nothing and a release shoots nothing.
TEST_F(TutorialTest, RefusesToAimBeforeTheHandleWasHeld) {
  Tap("ContinueTutorial");
  auto* aim = striker()->GetComponent<kel::HelpStriker>();
  ASSERT_NE(aim, nullptr);
  const eng::Vec3 start = striker()->transform.position();

  Pull({0, 1.2f}, false);
  EXPECT_FALSE(Active("HelpStriker.trajectoryDots"));
  EXPECT_FALSE(striker()->GetChild(1)->activeSelf());  // the power marker
  Pointer("up", start.xy() - eng::Vec2{0, 1.2f});
  Run(30 * kFrame);
  EXPECT_FALSE(aim->isMoving);
  EXPECT_EQ(strikerBody()->velocity().Length(), 0.f);
  EXPECT_EQ(striker()->transform.position().x, start.x);
  EXPECT_EQ(striker()->transform.position().y, start.y);
  EXPECT_FALSE(strikerBody()->solid());  // still being placed
  EXPECT_EQ(HelpText(), "Drag the striker left or right");

  // Once the handle has been held, the same pull arms: the path and the marker show and the
  // pull-down hint goes.
  Slide(0.3f);
  ASSERT_TRUE(Active("HelpManager.dragHelpDown"));
  Pull({0, 1.2f}, false);
  EXPECT_TRUE(Active("HelpStriker.trajectoryDots"));
  EXPECT_TRUE(striker()->GetChild(1)->activeSelf());
  EXPECT_FALSE(Active("HelpManager.dragHelpDown"));
}

// A pull taken back under the arming length and let go shoots nothing; sliding again brings the
// pull-down text and hint back on release.
TEST_F(TutorialTest, SlidingAgainShowsThePullHintAgain) {
  Tap("ContinueTutorial");
  Slide(0.5f);
  const eng::Vec2 at = striker()->transform.position().xy();
  Pull({0, 1.0f}, false);
  ASSERT_FALSE(Active("HelpManager.dragHelpDown"));
  Pointer("move", at - eng::Vec2{0, 0.2f});
  Run(2 * kFrame);
  EXPECT_FALSE(Active("HelpStriker.trajectoryDots"));
  Pointer("up", at - eng::Vec2{0, 0.2f});
  Run(10 * kFrame);
  EXPECT_FALSE(striker()->GetComponent<kel::HelpStriker>()->isMoving);
  EXPECT_EQ(strikerBody()->velocity().Length(), 0.f);
  EXPECT_FALSE(Active("HelpManager.dragHelpDown"));
  EXPECT_FALSE(Active("HelpManager.hepCompletePanel"));

  Slide(-0.5f);
  EXPECT_EQ(HelpText(), "Now pull the striker down to aim and release");
  EXPECT_TRUE(Active("HelpManager.dragHelpDown"));
}

// A soft shot along the baseline at the side cushion touches no piece and no pocket: the tutorial
// completes once the striker itself rests, with the win sound and the celebration, and only once.
TEST_F(TutorialTest, AShotThatPocketsNothingCompletesOnce) {
  Tap("ContinueTutorial");
  Slide(-1.2f);
  Pull({-0.45f, 0});  // flies left
  auto* aim = striker()->GetComponent<kel::HelpStriker>();
  EXPECT_TRUE(aim->isMoving);
  EXPECT_TRUE(strikerBody()->solid());
  EXPECT_EQ(Count("win"), 0);
  ASSERT_TRUE(UntilComplete());
  EXPECT_FALSE(aim->isMoving);
  EXPECT_EQ(strikerBody()->velocity().Length(), 0.f);
  EXPECT_TRUE(Active("HelpManager.gameoverPartile"));
  Run(3);
  EXPECT_EQ(Count("win"), 1);
  int inPlay = 0;
  for (auto* piece : engine().FindAllWithTag("Puck"))
    if (piece->GetComponent<kel::BoardBody>()->inPlay()) ++inPlay;
  EXPECT_EQ(inPlay, 19);
  EXPECT_NEAR(striker()->transform.position().y, -kel::board::kBaselineY, 0.05f);
  // Completing is not finishing: the menu keeps offering the tutorial until PlayGame.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::SHOW_HELP, 1), 1);
  EXPECT_FALSE(eng::Prefs::Store().Peek(kel::keys::SHOW_HELP).has_value());
}

// A striker that drops into a pocket rests there: that completes the tutorial too, and it stays
// caught (nothing glides it back or frees it).
TEST_F(TutorialTest, AStrikerInAPocketCompletesAndStaysThere) {
  Tap("ContinueTutorial");
  Slide(-kel::board::kBaselineEndX);
  const eng::Vec2 at = striker()->transform.position().xy();
  const eng::Vec2 pocket{-kel::board::kPocketCentre, -kel::board::kPocketCentre};
  Pull((pocket - at).Normalized() * 0.6f);
  ASSERT_TRUE(UntilComplete());
  Run(2);
  EXPECT_FALSE(strikerBody()->inPlay());
  EXPECT_LT(eng::Vec2::Distance(striker()->transform.position().xy(), pocket), 0.01f);
  EXPECT_EQ(Count("win"), 1);
}

// PlayGame: the win sound cut, a click, "show_help" stored 0, the first match set to an online
// one for 250 with the city left alone, and the online scene loaded, or, while this build has
// none, a log line and the menu.
TEST_F(TutorialTest, PlayGameHandsOverToTheFirstOnlineMatch) {
  auto* level = kel::LevelManager::getInstance();
  ASSERT_NE(level, nullptr);
  level->gameMode = kel::OFFLINE_MODE;
  level->gameBet = kel::BET_5K;
  level->city = kel::LONDON;
  Tap("ContinueTutorial");
  Slide(-1.2f);
  Pull({-0.45f, 0});
  ASSERT_TRUE(UntilComplete());
  const size_t before = Events().size();
  sounds.clear();
  log.clear();

  std::string why;
  ASSERT_TRUE(game->Tap("PlayGame", &why)) << why;
  EXPECT_TRUE(StoppedAfter("win", before));
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::SHOW_HELP, 1), 0);
  EXPECT_EQ(level->gameMode, kel::MULTIPLAYER);
  EXPECT_EQ(level->gameBet, kel::BET_250);
  EXPECT_EQ(level->city, kel::LONDON);
  Run(3 * kFrame);
  EXPECT_EQ(Count("click"), 1);
  EXPECT_EQ(kel::LevelManager::getInstance(), level);  // the run-long object survives the load
  if (eng::SceneRegistry::Find("CarromOnline")) {
    EXPECT_EQ(engine().sceneName(), "CarromOnline");
  } else {
    EXPECT_EQ(engine().sceneName(), "menu");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("CarromOnline") != std::string::npos && l.find("not built") != std::string::npos;
    }));
  }
  EXPECT_EQ(kel::HelpManager::instance, nullptr);
}

}  // namespace
