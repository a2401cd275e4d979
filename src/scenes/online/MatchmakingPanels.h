#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

// The online scene's matchmaking items under its canvas (1080 x 1920): the searching screen with
// its spinner, the private code card with its share buttons, the play-offline fallback, the
// room-not-found, no-connection and opponent-left notices, and the MatchmakingManager that drives
// them. Each object is named after its field, each button after its operation, with the alias
// "MatchmakingManager.<name>" ("CarromGameManager.<name>" for the buttons whose operations are the
// match controller's: the fallback, the shares, the ways back to the menu). Runs after the board and
// the match controller are built, so the controller is found and shares the searching screen.
void AddMatchmaking(eng::Engine& e, eng::GameObject* canvas);

}  // namespace kel
