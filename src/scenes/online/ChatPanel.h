#pragma once

namespace eng {
class Engine;
}

namespace kel {

class CarromGameManager;
namespace match_hud {
struct Hud;
}

// The online match's chat on the HUD canvas (which stays upright on the joiner's turned board):
// the chat button beside the own corner, the panel of preset lines with the typed line under them,
// and a speech bubble by each player's picture. Items are named after the controller's fields.
void AddChatPanel(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm);

// The preset lines, in the order of their buttons.
inline constexpr const char* kChatPresets[] = {"Hello!", "Good luck!", "Good shot!", "Well played", "Hurry up", "Oops!"};

}  // namespace kel
