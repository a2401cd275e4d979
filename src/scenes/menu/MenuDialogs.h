#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MenuManager;

// The menu controller's modal panels, all hidden: private match and room code, the computer's level
// picker, not enough coins, invites, leaderboards and level up.
void BuildMenuDialogs(eng::Engine& engine, eng::GameObject* canvas, MenuManager& menu);
// The forced update covers every other panel; only the quit question, built after it, goes above
// it, so that a player told to update can still leave.
void BuildForceUpdatePanel(eng::Engine& engine, eng::GameObject* canvas, MenuManager& menu);
void BuildQuitPanel(eng::Engine& engine, eng::GameObject* canvas, MenuManager& menu);

}  // namespace kel
