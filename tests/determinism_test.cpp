// Both devices simulate every shot: the same 19-piece break from the same start must leave every
// piece at bit-identical positions, run after run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "app/Game.h"
#include "mechanics/OfflineStriker.h"
#include "platform/engine/Engine.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "sim/BoardTunables.h"
#include "support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

struct BreakResult {
  uint64_t hash = 0;
  int pieces = 0;  // on the board before the break
  int frames = 0;
  bool settled = false;
};

uint64_t Mix(uint64_t h, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;  // FNV-1a
  return h;
}

// The break: full power from the baseline at `x`, slightly across the board, into the layout.
BreakResult RunBreak(const fs::path& dir, float x) {
  kel::Options o;
  o.headless = true;
  o.scene = "CarromOffline";
  o.seed = 3;
  o.prefsPath = (dir / "prefs.db").string();
  kel::Game game(o);
  std::string error;
  EXPECT_TRUE(game.Start(&error)) << error;
  game.Frame(1 / 60.f);
  eng::Engine& e = game.engine();
  auto* striker = e.FindNamed("playerStriker");
  if (!striker) return {};
  BreakResult r;
  r.pieces = static_cast<int>(e.FindAllWithTag("Puck").size());
  float power = striker->GetComponent<kel::OfflineStriker>()->shootingPowerY * kel::OfflineStriker::kMaxPull;
  striker->transform.SetPosition({x, -kel::board::kBaselineY, 0});
  striker->GetComponent<eng::CircleCollider2D>()->SetTrigger(false);
  auto* body = striker->GetComponent<eng::Rigidbody2D>();
  eng::Vec2 aim = eng::Vec2{-x, kel::board::kBaselineY}.Normalized();
  body->SetVelocity(aim * power);
  body->WakeUp();

  for (r.frames = 0; r.frames < 60 * 15 && !r.settled; ++r.frames) {
    game.Frame(1 / 60.f);
    r.settled = true;
    for (const char* tag : {"Puck", "Player"})
      for (auto* obj : e.FindAllWithTag(tag))
        if (auto* rb = obj->GetComponent<eng::Rigidbody2D>(); rb && rb->velocity().Length() > 0)
          r.settled = false;
  }
  r.hash = 1469598103934665603ull;
  for (auto* obj : e.FindAllWithTag("Puck")) {
    eng::Vec3 p = obj->transform.position();
    r.hash = Mix(Mix(r.hash, p.x), p.y);
  }
  return r;
}

class DeterminismTest : public kel::testing::TestFolder {};

TEST_F(DeterminismTest, TheSameBreakEndsBitIdenticalEveryRun) {
  BreakResult first = RunBreak(dir, 0.23f);
  BreakResult second = RunBreak(dir, 0.23f);
  ASSERT_TRUE(first.settled) << "the break never came to rest";
  RecordProperty("seconds_to_rest", std::to_string(first.frames / 60.f));
  EXPECT_LE(first.frames, 60 * 8) << "a break should be still within a few seconds";
  EXPECT_EQ(first.pieces, 19);
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_EQ(first.hash, second.hash);
  // The hash does see the positions: a break a hair to the side ends elsewhere.
  BreakResult nudged = RunBreak(dir, 0.2301f);
  EXPECT_NE(first.hash, nudged.hash);
}

}  // namespace
