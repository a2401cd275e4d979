#pragma once
#include <functional>

namespace kel {

class Game;

struct WindowLoopOptions {
  double stopAfterSeconds = 0;  // > 0: the loop ends by itself after this long (benchmarks)
  std::function<void(double seconds)> afterFrame;  // each pass of the loop, with the seconds since it began
};

// The game in a resizable window: SDL events feed the input, frames run at the display's rate
// (physics keeps its fixed step) while anything moves, and the loop sleeps while nothing does,
// until an event, a delayed call or a worker's answer. Escape is the back key. Returns the exit
// code.
int RunWindow(Game& game, const WindowLoopOptions& loop = {});

}  // namespace kel
