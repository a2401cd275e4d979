#pragma once
#include <vector>

#include "sim/BoardLayout.h"

namespace eng {
class Engine;
}

namespace kel {

// "CarromOnline": the board with both sliders and pads, the match HUD, the notices, the
// matchmaking screens and the CarromGameManager with its scene view. The strikers, their dot sets
// and the pieces are not scene objects: the devices create them over the network from the
// resources registered here ("Ball", "Trajectory Dots", "White", "Black", "Red"). The master lays
// the pieces out from `layout`. "CarromOnlineQuick" is the same scene on the short board.
void BuildCarromOnlineScene(eng::Engine& e, const std::vector<PieceSpot>& layout);
void RegisterOnlineScene();

}  // namespace kel
