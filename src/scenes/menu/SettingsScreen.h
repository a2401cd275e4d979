#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MenuManager;

// The settings screen "settingsPanel": sound, vibration and custom-message switches, the sign-in
// button, rating, the maker's pages, sharing and the privacy policy.
void BuildSettingsScreen(eng::Engine& engine, eng::GameObject* screens, MenuManager& menu);

}  // namespace kel
