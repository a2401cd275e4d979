#pragma once
#include <cstdint>
#include <functional>

namespace kel {

class Game;

// What the loop has done so far: kept up to date as it runs (afterFrame may read it).
struct WindowLoopStats {
  uint64_t passes = 0;  // frames run
  uint64_t drawn = 0;   // frames drawn and presented
  uint64_t sleeps = 0;  // waits for an event, a due call or the slow tick
};

struct WindowLoopOptions {
  double stopAfterSeconds = 0;  // > 0: the loop ends by itself after this long (benchmarks)
  std::function<void(double seconds)> afterFrame;  // each pass of the loop, with the seconds since it began
  WindowLoopStats* stats = nullptr;                // filled in when given
};

// The game in a resizable window: SDL events feed the input, frames run at the display's rate
// (physics keeps its fixed step) while anything moves, and the loop sleeps while nothing does,
// until an event, a delayed call or a worker's answer. Escape is the back key. Returns the exit
// code.
int RunWindow(Game& game, const WindowLoopOptions& loop = {});

}  // namespace kel
