#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class MasterStrikeManager;

// The strike challenge's canvas: home and play-again, the chance indicators, the reward list shown
// during play, the start, countdown and reward panels, and the quit dialog. Fills the
// controller's fields; each object is named after its field, each button after its operation,
// with the alias "MasterStrikeManager.<name>".
void BuildChallengePanels(eng::Engine& e, MasterStrikeManager& m);

}  // namespace kel
