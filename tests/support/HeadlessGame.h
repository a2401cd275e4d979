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

  std::unique_ptr<kel::Game> game;
};

}  // namespace kel::testing
