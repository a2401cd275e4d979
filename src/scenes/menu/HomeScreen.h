#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MenuManager;

// The home screen: title, the wallet row with the coin balance and the free-coin offers, the two
// menus (the one with the tutorial first while it has not been played) and the bottom bar.
void BuildHomeScreen(eng::Engine& engine, eng::GameObject* screens, MenuManager& menu);

}  // namespace kel
