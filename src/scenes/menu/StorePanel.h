#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

// The striker store: the balances, one entry per striker design with its price in coins or gems,
// the not-enough panel and the buy confirmation, with the scene's StoreManager. The store opens
// from the menu's shop button, which calls StoreManager::ShowStrore.
void BuildStorePanel(eng::Engine& engine, eng::GameObject* canvas);

}  // namespace kel
