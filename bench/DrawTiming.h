#pragma once
// The draw figure of the frame benchmarks: one 1080 x 1920 frame drawn by the renderer with its
// shortcuts and without, best of several rounds taken in turn, so that a busy moment of the machine
// does not land on one side only. Prints both and the ratio line beside the frame's budget: 120 Hz
// for the play, 60 Hz with a full-screen panel open over it.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/Game.h"
#include "platform/render/OffscreenTarget.h"

namespace bench_draw {

inline constexpr double kBudget = 1.0 / 120;      // a frame at 120 Hz
inline constexpr double kPanelBudget = 1.0 / 60;  // a frame at 60 Hz: a panel open, nothing in play

// `what` names the figure ("match", "menu"); `frame` says what the frame shows. False when there
// is no offscreen target.
inline bool PrintDrawFigure(kel::Game& game, const char* what, const char* frame, double budget = kBudget) {
  eng::OffscreenTarget target(1080, 1920), plainTarget(1080, 1920);
  if (!target.ok()) {
    std::fprintf(stderr, "no offscreen target: %s\n", target.error().c_str());
    return false;
  }
  plainTarget.graphics().SetShortcuts(false);
  constexpr int kDraws = 20;
  auto time = [&](eng::OffscreenTarget& t) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kDraws; ++i) game.Render(t.graphics());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kDraws;
  };
  double best = 1e9, plainBest = 1e9;
  for (int r = 0; r < 5; ++r) {
    best = std::min(best, time(target));
    plainBest = std::min(plainBest, time(plainTarget));
  }
  std::printf("%s draw without the renderer's shortcuts %.2f ms\n", what, plainBest * 1e3);
  std::printf("%s draw %.2f ms per 1080 x 1920 frame %s, budget %.2f ms at %.0f Hz\n", what, best * 1e3,
              frame, budget * 1e3, 1 / budget);
  std::printf("%s_draw ratio %.3f\n", what, best / budget);
  return true;
}

}  // namespace bench_draw
