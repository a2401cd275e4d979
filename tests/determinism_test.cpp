// Both devices simulate every shot, and their displays run at different rates: the same break shot
// through the pointer must leave the board bit-identical at every frame rate, run after run, in the
// Release and the sanitizer builds alike. The hash is written here, so a change that moves the
// simulation shows up as a failed test and a new hash in the same commit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/Game.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "platform/engine/Engine.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

using kel::board::kBaselineY;

// The break as the player makes it: press the striker, pull straight back past the arming length,
// let go, and wait for the board to settle.
constexpr uint64_t kGoldenBreak = 0x86b9e30dfdf24fb2;

struct Played {
  uint64_t hash = 0;
  float startX = 0, startY = 0;  // where the striker stood when the finger let go
  float travelled = 0;           // how far it was from the baseline 0.5 s after the release
  int pieces = 0;
};

class DeterminismTest : public kel::testing::HeadlessGame {
 protected:
  void Run(int fps, float seconds) {
    const float dt = 1.f / static_cast<float>(fps);
    for (long i = 0, n = std::lround(seconds * fps); i < n; ++i) game->Frame(dt);
  }
  void Pointer(int fps, const char* kind, eng::Vec2 world, float hold) {
    game->Pointer(kind, game->WorldToScreen(world));
    Run(fps, hold);
  }
  kel::BoardView* Board() { return kel::BoardView::Of(game->engine()); }

  // `wait` seconds after the scene starts, the bottom player aims from the baseline's centre.
  Played Break(int fps, float wait) {
    StartGame(Headless(5, "CarromOffline"));
    Run(fps, wait);
    eng::GameObject* striker = game->engine().FindNamed("playerStriker");
    EXPECT_NE(striker, nullptr);
    if (!striker) return {};
    auto* body = striker->GetComponent<kel::BoardBody>();
    Played p;
    p.pieces = static_cast<int>(game->engine().FindAllWithTag("Puck").size());
    Pointer(fps, "down", {0, -kBaselineY}, 0.2f);
    Pointer(fps, "move", {0.05f, -2.9f}, 0.2f);
    p.startX = body->position().x;
    p.startY = body->position().y;
    Pointer(fps, "up", {0.05f, -2.9f}, 0.5f);
    p.travelled = std::fabs(body->position().y + kBaselineY);
    Run(fps, 10);
    p.hash = Board()->sim.Hash();
    return p;
  }
};

TEST_F(DeterminismTest, TheBreakEndsOnOneHashAtEveryFrameRate) {
  const Played first = Break(60, 2);
  EXPECT_EQ(first.pieces, 19);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%016" PRIx64, first.hash);
  EXPECT_EQ(first.hash, kGoldenBreak) << "the break now ends on " << hex;
  for (int fps : {30, 50, 60, 120, 144}) {
    const Played p = Break(fps, 2);
    EXPECT_EQ(p.hash, first.hash) << fps << " Hz";
  }
}

// On the first turn the striker glides onto its baseline while the player may already aim: a shot
// made during that glide starts where the striker stood and is not pulled back by the glide.
TEST_F(DeterminismTest, AShotDuringTheFirstGlideIsNotDraggedAndEndsAlikeAtEveryFrameRate) {
  const Played first = Break(60, 0.05f);
  for (int fps : {30, 50, 60, 120, 144}) {
    const Played p = Break(fps, 0.05f);
    EXPECT_EQ(p.hash, first.hash) << fps << " Hz";
    EXPECT_FLOAT_EQ(p.startX, 0) << fps << " Hz";
    EXPECT_FLOAT_EQ(p.startY, -kBaselineY) << fps << " Hz";
    EXPECT_GT(p.travelled, 1.f) << fps << " Hz: the striker was held back";
  }
}

// The hash sees the board: a pull a hair to the side ends elsewhere.
TEST_F(DeterminismTest, AnotherPullEndsOnAnotherHash) {
  const Played straight = Break(60, 2);
  StartGame(Headless(5, "CarromOffline"));
  Run(60, 2);
  Pointer(60, "down", {0, -kBaselineY}, 0.2f);
  Pointer(60, "move", {0.0501f, -2.9f}, 0.2f);
  Pointer(60, "up", {0.0501f, -2.9f}, 10);
  EXPECT_NE(Board()->sim.Hash(), straight.hash);
}

}  // namespace
