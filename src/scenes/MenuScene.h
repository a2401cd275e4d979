#pragma once

namespace eng {
class Engine;
}

namespace kel {

// The scene "menu": the home screen, the multiplayer and settings screens, the login, profile,
// store and video panels and every dialog of the menu, with their controllers.
void BuildMenuScene(eng::Engine& engine);

}  // namespace kel
