#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class LeaderBoardManager;

// The LeaderBoardManager this menu scene brought (the newest one); it hands the scene's labels to
// the run-long one as it wakes.
LeaderBoardManager* SceneLeaderBoardManager(eng::Engine& engine);

// The profile strip of the home screen (picture, name, balances, level and XP) and the profile
// editor with the avatar buttons, wired to the scene's FacebookLogin; the level labels go to the
// scene's LeaderBoardManager, which hands them to the run-long one.
void BuildProfilePanels(eng::Engine& engine, eng::GameObject* canvas);

}  // namespace kel
