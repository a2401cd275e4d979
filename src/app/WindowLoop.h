#pragma once

namespace kel {

class Game;

// The game in a resizable window: SDL events feed the input, frames run at the display's rate
// (physics keeps its fixed step), Escape is the back key. Returns the exit code.
int RunWindow(Game& game);

}  // namespace kel
