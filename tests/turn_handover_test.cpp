// The same-device match hands one striker's turn to the other: a gesture still held when the turn is
// taken away must end there, whatever the finger does next.
#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "match/OfflineGameManager.h"
#include "mechanics/BoardBody.h"
#include "mechanics/OfflineStriker.h"
#include "platform/engine/Engine.h"
#include "shell/LevelManager.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

using kel::board::kBaselineY;

class TurnHandoverTest : public kel::testing::HeadlessGame {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartGame(Headless(4, "CarromOffline")));
    game->Frame(1 / 60.f);
    match = kel::OfflineGameManager::Instance;
    ASSERT_NE(match, nullptr);
  }
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) game->Frame(1 / 60.f);
  }
  void Pointer(const char* kind, eng::Vec2 world) { game->Pointer(kind, game->WorldToScreen(world)); }
  eng::GameObject* Named(const std::string& n) { return game->engine().FindNamed(n, true); }
  kel::BoardBody* Body(const std::string& n) { return Named(n)->GetComponent<kel::BoardBody>(); }

  kel::OfflineGameManager* match = nullptr;
};

// Player 1 holds an armed aim past the end of his time: the turn goes to Player 2, the line and the
// power ring go with it, and letting go shoots neither striker.
TEST_F(TurnHandoverTest, AnAimHeldPastTheTimeOutEndsWithTheTurn) {
  kel::LevelManager::instance->turnTime = 4;
  Run(3.4f);
  ASSERT_TRUE(match->bottomOnTurn());
  Pointer("down", {0, -kBaselineY});
  Run(0.1f);
  Pointer("move", {0, -kBaselineY - 1.1f});
  Run(0.1f);
  ASSERT_TRUE(Named("playerStriker")->GetComponent<kel::OfflineStriker>()->dotsShowing())
      << "the aim should be armed before the time runs out";

  Run(2.5f);  // the time-out, and Player 2's striker glides in and may be played
  EXPECT_FALSE(match->bottomOnTurn());
  EXPECT_FALSE(Named("playerStriker")->GetChild(1)->activeInHierarchy())
      << "the power ring outlived the turn";
  for (const char* name : {"playerStriker", "opponentStriker"}) {
    auto* aim = Named(name)->GetComponent<kel::OfflineStriker>();
    ASSERT_NE(aim, nullptr);
    EXPECT_FALSE(aim->dotsShowing()) << name << "'s dotted path is still on screen";
  }
  const eng::Vec3 waiting = Body("playerStriker")->position();

  Pointer("up", {0, -kBaselineY - 1.1f});
  Run(1);
  EXPECT_EQ(Body("playerStriker")->position(), waiting) << "the waiting striker was shot";
  EXPECT_EQ(Body("playerStriker")->velocity(), eng::Vec2(0, 0));
  EXPECT_EQ(Body("opponentStriker")->velocity(), eng::Vec2(0, 0));
  EXPECT_FALSE(match->bottomOnTurn());
  EXPECT_TRUE(match->GetPlayerTurn()) << "Player 2's turn was used up by someone else's release";
  EXPECT_TRUE(match->goaledColors.empty());
}

// A handle pressed just after a soft miss and held: once the turn has passed, dragging it moves
// nothing, and the waiting striker stays at its rest point.
TEST_F(TurnHandoverTest, AHandleHeldAcrossThePassLetsGoOfItsStriker) {
  Run(1.5f);
  Pointer("down", {0, -kBaselineY});
  Run(0.1f);
  Pointer("move", {0, -kBaselineY - 0.5f});  // a soft shot straight up the board
  Run(0.1f);
  Pointer("up", {0, -kBaselineY - 0.5f});
  Run(0.2f);
  ASSERT_FALSE(match->GetPlayerTurn()) << "the soft shot should be away";
  const eng::Vec2 handle = Named("strikerMoverDown")->transform.position().xy();
  Pointer("down", handle);
  Run(6);  // the shot rests, the turn passes, Player 2's striker glides in
  ASSERT_FALSE(match->bottomOnTurn());
  const eng::Vec3 resting = Body("playerStriker")->position();
  EXPECT_GT(std::abs(resting.y), 3.f) << "Player 1's striker should wait at its rest point";

  Pointer("move", {handle.x - 1, handle.y});
  Run(0.5f);
  Pointer("up", {handle.x - 1, handle.y});
  Run(0.2f);
  EXPECT_EQ(Body("playerStriker")->position(), resting) << "the held handle moved the waiting striker";
  EXPECT_NEAR(Named("strikerMoverDown")->transform.position().x, 0, 1e-4f) << "the waiting handle slid";
}

}  // namespace
