#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MenuManager;

// The leaderboard panel, hidden: three period tabs, the scrolling list with its entry template,
// the loading spinner, the player's own row or the sign-in prompt, and the close button. Its
// parts go to the scene's LeaderBoardManager, which hands them to the run-long one.
void BuildLeaderBoard(eng::Engine& engine, eng::GameObject* canvas, MenuManager& menu);

}  // namespace kel
