#pragma once

namespace eng {
class Engine;
}

namespace kel {

// The scene "menu". For now it shows the game's title over a few pieces; the menu itself
// replaces it.
void BuildMenuScene(eng::Engine& engine);

}  // namespace kel
