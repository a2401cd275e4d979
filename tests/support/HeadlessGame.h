#pragma once
// The game as the program runs it, in process and headless, on a profile file in a folder of the
// test's own: the shared fixture of the tests that drive one scene or the whole game by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TestFolder.h"
#include "app/Game.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/time/LocalClock.h"

namespace kel::testing {

class HeadlessGame : public TestFolder {
 protected:
  void TearDown() override {
    game.reset();
    eng::LocalClock::UseSystem();
    TestFolder::TearDown();
  }

  // Headless options on this test's profile file; the rest as the program's defaults.
  kel::Options Headless(uint32_t seed, const std::string& scene = "") const {
    kel::Options o;
    o.headless = true;
    o.scene = scene;
    o.seed = seed;
    o.prefsPath = (dir / "prefs.db").string();
    return o;
  }
  // A run on `o` before the one under test: `before` writes the stored settings it leaves. Without
  // a `before` there is no such run.
  static void EarlierRun(const kel::Options& o, const std::function<void()>& before) {
    if (!before) return;
    kel::Game setup(o);
    std::string error;
    ASSERT_TRUE(setup.Start(&error)) << error;
    before();
  }
  // Shuts the running game, if any, and starts `game` on `o`.
  void StartGame(const kel::Options& o) {
    game.reset();
    game = std::make_unique<kel::Game>(o);
    std::string error;
    ASSERT_TRUE(game->Start(&error)) << error;
  }
  // The next start is on a fresh device: the game shut and its profile folder emptied.
  void FreshDevice() {
    game.reset();
    EmptyFolder();
  }

  // The player's hands on a board, as the window delivers them, in world units. `run` runs the
  // fixture's own frames for that many seconds between the steps.
  using RunFor = std::function<void(float seconds)>;
  void Pointer(const char* kind, eng::Vec2 world) { game->Pointer(kind, game->WorldToScreen(world)); }
  // Slides a handle along its track to x.
  void SlideHandle(eng::GameObject* handle, float x, const RunFor& run) {
    const eng::Vec2 at = handle->transform.position().xy();
    Pointer("down", at);
    run(2 / 60.f);
    Pointer("move", {(at.x + x) / 2, at.y});
    run(2 / 60.f);
    Pointer("move", {x, at.y});
    run(2 / 60.f);
    Pointer("up", {x, at.y});
    run(2 / 60.f);
  }
  // Presses the striker, pulls back `pull` away from `target` and lets go.
  void PullAndRelease(eng::GameObject* striker, eng::Vec2 target, float pull, const RunFor& run) {
    const eng::Vec2 at = striker->transform.position().xy();
    const eng::Vec2 finger = at - (target - at).Normalized() * pull;
    Pointer("down", at);
    run(2 / 60.f);
    Pointer("move", (at + finger) * 0.5f);
    run(2 / 60.f);
    Pointer("move", finger);
    run(3 / 60.f);
    Pointer("up", finger);
  }

  std::unique_ptr<kel::Game> game;
};

}  // namespace kel::testing
