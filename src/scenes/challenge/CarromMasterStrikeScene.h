#pragma once

namespace eng {
class Engine;
}

namespace kel {

// The scene "CarromMasterStrike": the board, the bottom slider and striker, the challenge's
// controller with its three lists of candidate spots, and its canvas. The run-long objects are
// added first.
void BuildCarromMasterStrikeScene(eng::Engine& e);

}  // namespace kel
