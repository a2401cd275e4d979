// A copy of the live board is the computer opponent's and the other device's tool: shots played on
// it must never reach the match that is running.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/Game.h"
#include "match/OfflineGameManager.h"
#include "mechanics/BoardView.h"
#include "platform/engine/Engine.h"
#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

using kel::board::kBaselineY;

class BoardCopyTest : public kel::testing::HeadlessGame {
 protected:
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) game->Frame(1 / 60.f);
  }
};

TEST_F(BoardCopyTest, ShotsOnACopyLeaveTheLiveMatchAlone) {
  ASSERT_NO_FATAL_FAILURE(StartGame(Headless(9, "CarromOffline")));
  Run(2);
  kel::BoardView* view = kel::BoardView::Of(game->engine());
  ASSERT_NE(view, nullptr);
  kel::OfflineGameManager* match = kel::OfflineGameManager::Instance;
  ASSERT_NE(match, nullptr);
  const uint64_t before = view->sim.Hash();
  const auto pieces = game->engine().FindAllWithTag("Puck").size();

  kel::sim::BoardSim copy(view->sim);
  EXPECT_EQ(copy.Hash(), before);
  int striker = -1;
  for (int id = 0; id < copy.bodyCount(); ++id)
    if (copy.Valid(id) && copy.body(id).kind == kel::sim::Kind::Striker && copy.body(id).baselineY < 0)
      striker = id;
  ASSERT_GE(striker, 0);
  // Hard shots from both ends of the baseline until something drops.
  for (int shot = 0; shot < 6 && copy.pocketed().empty(); ++shot) {
    const float x = shot % 2 ? 1.2f : -1.2f;
    copy.Shoot({striker, x, eng::Vec2{-x * 0.6f, kBaselineY}.Normalized() * 24});
    copy.StepUntilRest();
  }
  EXPECT_FALSE(copy.pocketed().empty()) << "the copy's shots should put something in a pocket";
  EXPECT_NE(copy.Hash(), before);

  Run(1);
  EXPECT_EQ(view->sim.Hash(), before);
  EXPECT_EQ(game->engine().FindAllWithTag("Puck").size(), pieces);
  EXPECT_TRUE(match->goaledColors.empty());
  EXPECT_EQ(match->player.score, 0);
  EXPECT_EQ(match->opponentPlayer.score, 0);
  EXPECT_TRUE(match->bottomOnTurn());
  EXPECT_TRUE(match->GetPlayerTurn());
}

}  // namespace
