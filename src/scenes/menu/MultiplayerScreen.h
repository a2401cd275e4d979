#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MenuManager;

// The multiplayer screen "betPanel": one card per city with its stake, the stake highlights, the
// player-count picker and the way back.
void BuildMultiplayerScreen(eng::Engine& engine, eng::GameObject* screens, MenuManager& menu);

}  // namespace kel
