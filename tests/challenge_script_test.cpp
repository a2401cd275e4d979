// A player who has done the tutorial plays the daily strike from the menu, as the program runs it:
// into the challenge, three strikes aimed at the placed pieces, the reward collected, and back
// home, where the challenge now waits for tomorrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Game.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "modes/MasterStrikeManager.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Image.h"
#include "profile/StoredKeys.h"
#include "scenes/challenge/ChallengeSpots.h"
#include "shell/MenuManager.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

using kel::MasterStrikeManager;

namespace {

// Every wait below is a count of these fixed steps, so 60 frames are one second of game time.
constexpr float kFrame = 1 / 60.f;

// Every helper reaches the program through game, so Start has to run before any of them. Input
// goes in as taps and pointer events, and the frames run after each one let the game act on it.
class ChallengeScript : public kel::testing::HeadlessGame {
 protected:
  // Frames do not move the clock on from now, which lets the test compare the stored start time
  // and the countdown exactly.
  void Start(int64_t now) {
    kel::Options o = Headless(7);
    o.nowTicks = now;
    StartGame(o);
  }
  eng::Engine& engine() { return game->engine(); }
  eng::GameObject* Named(const std::string& n) { return engine().FindNamed(n, true); }
  bool Active(const std::string& n) {
    auto* o = engine().FindNamed(n, true);
    return o && o->activeInHierarchy();
  }
  std::string Label(const std::string& n) { return game->LabelText(n).value_or("<none>"); }
  // Sounds are taken after each frame and never cleared, so Count gives the total since the start
  // of the test.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      game->Frame(kFrame);
      for (auto& s : game->TakeSounds()) sounds.push_back(s);
    }
  }
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
    Frames(3);
  }
  void Pointer(const char* kind, eng::Vec2 world) { game->Pointer(kind, game->WorldToScreen(world)); }
  // Drags the striker's slider handle to the world position x, which is a target and not an
  // offset. From 0 to 1.2 the pointer passes through 0.6 first, and y stays the same throughout.
  void Slide(float x) {
    eng::Vec2 at = Named("strikerMoverDown")->transform.position().xy();
    Pointer("down", at);
    Frames(2);
    Pointer("move", {(at.x + x) / 2, at.y});
    Frames(2);
    Pointer("move", {x, at.y});
    Frames(2);
    Pointer("up", {x, at.y});
    Frames(2);
  }
  // Pulls back like a slingshot: the finger ends pull units from the striker, on the side away
  // from the target. With the striker at (0, -2), a target at (0, 1) and a pull of 1.2, it ends at
  // (0, -3.2). The target's distance affects only the direction.
  void Aim(eng::Vec2 target, float pull) {
    eng::Vec2 at = Named("playerStriker")->transform.position().xy();
    eng::Vec2 finger = at - (target - at).Normalized() * pull;
    Pointer("down", at);
    Frames(2);
    Pointer("move", (at + finger) * 0.5f);
    Frames(2);
    Pointer("move", finger);
    Frames(3);
    Pointer("up", finger);
    Frames(2);
  }
  // Until the striker is home on its baseline again (or the challenge has ended).
  void UntilSettled() {
    auto* anim = Named("playerStriker")->GetComponent<kel::OfflineStrikerAnimator>();
    // At most 1200 frames, or 20 seconds. Each pass runs a frame before it looks, and a pending
    // MoveBackStrikerFromHole counts as unsettled even when both flags are down.
    for (int i = 0; i < 20 * 60; ++i) {
      Frames(1);
      if (!anim->isMoving && !anim->animateStriker && !anim->IsInvoking("MoveBackStrikerFromHole")) return;
    }
    FAIL() << "the strike never ended";
  }
  int Count(const std::string& what) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), what));
  }

  std::vector<std::string> sounds;
};

TEST_F(ChallengeScript, ThreeStrikesFromTheMenuAndBack) {
  const int64_t now = *eng::ParseIsoLocal("2026-12-22T10:00:00").ticks;
  Start(now);
  // A returning player: a name, the tutorial done, no challenge played yet.
  eng::Prefs::SetString(kel::keys::NAME, "Ann");
  eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
  eng::Prefs::SetInt(kel::keys::EXISTING_PLAYER, 0);
  eng::Prefs::SetInt(kel::keys::COINS, 1200);
  engine().LoadScene("menu");
  Frames(30);
  ASSERT_EQ(engine().sceneName(), "menu");
  EXPECT_TRUE(kel::MenuManager::instance->masterStrikerAnimator->enabled());  // the icon calls

  Tap("LaunchMasterStrike");
  Frames(5);
  ASSERT_EQ(engine().sceneName(), "CarromMasterStrike");
  // This pointer is good only for this visit, so nothing uses it after the tap that goes home.
  MasterStrikeManager* m = MasterStrikeManager::Instance;
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.helpMessage"), "Plot all coins using 3 strike");
  Tap("PlayFree");
  EXPECT_TRUE(Active("MasterStrikeManager.overflowInfoPanel"));

  // Each piece from the baseline point in line with it and its pocket, hard enough to reach.
  namespace cs = kel::challenge_spots;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Fails if an earlier strike already pocketed this piece, since the reference turns false once
    // its object is gone.
    ASSERT_TRUE(m->pucks[i]);
    const eng::Vec2 piece = m->pucks[i]->gameObject()->transform.position().xy();
    // Tries the left pocket first, and the right one only if the left would need a start beyond
    // the end of the baseline.
    float side = -1;
    eng::Vec2 from = cs::StrikeFrom(piece, side);
    if (std::fabs(from.x) > kel::board::kBaselineEndX) from = cs::StrikeFrom(piece, side = 1);
    ASSERT_LE(std::fabs(from.x), kel::board::kBaselineEndX);
    Slide(from.x);
    // The aim relies on the striker standing on the line through piece and pocket, so the slide is
    // checked before the shot.
    ASSERT_NEAR(Named("playerStriker")->transform.position().x, from.x, 1e-3f);
    Aim(piece, 1.2f);
    UntilSettled();
    EXPECT_EQ(m->goaled, static_cast<int>(i) + 1);
    // One strike is used per piece: 2, 1, then 0 left.
    EXPECT_EQ(m->chance, 2 - static_cast<int>(i));
  }
  // Pocketed pieces are removed a second after they fall, and 70 frames is just over that.
  Frames(70);
  for (auto& rb : m->pucks) EXPECT_FALSE(rb);  // the pocketed pieces are gone
  EXPECT_FALSE(Active("MasterStrikeManager.overflowInfoPanel"));
  ASSERT_TRUE(Active("MasterStrikeManager.rewardedPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.rewardMessage"), "You have earned 7500 coins");
  EXPECT_EQ(Count("gameover"), 1);

  Tap("CollectReward");
  // The 1200 coins stored at the start plus the 7500 earned.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, -1), 8700);
  EXPECT_EQ(Count("coin_collect"), 1);
  EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::MASTER_STRIKE_TIME, ""), eng::ToTicksText(now));

  Tap("GoToHome");
  Frames(30);
  ASSERT_EQ(engine().sceneName(), "menu");
  // No time has passed on the clock since play began, and the challenge needs more than a whole
  // day.
  EXPECT_FALSE(kel::MenuManager::IsMasterStrikeReady());
  EXPECT_FALSE(kel::MenuManager::instance->masterStrikerAnimator->enabled());
  EXPECT_FLOAT_EQ(Named("waitRing")->GetComponent<eng::Image>()->fillAmount, 0);

  // An hour later the challenge shows how long is left.
  eng::LocalClock::Advance(3'600'000);
  Tap("LaunchMasterStrike");
  Frames(5);
  ASSERT_EQ(engine().sceneName(), "CarromMasterStrike");
  EXPECT_TRUE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_FALSE(Active("MasterStrikeManager.helpPanel"));
  // The 3,600,000 ms advance is one hour, taken from the 24 that started at play.
  EXPECT_EQ(Label("MasterStrikeManager.timer"), "23h 00m 00s");
  Tap("MasterStrikeManager.GoToHome");
  Frames(5);
  EXPECT_EQ(engine().sceneName(), "menu");
}

}  // namespace
