#pragma once
#include <vector>

#include "sim/BoardLayout.h"

namespace eng {
class Engine;
}

namespace kel {

// The scene "CarromOffline": two players on one device, Player 1 at the bottom. The layout is the
// start position of the pieces (the tournament one for the real scene; tests may pass a smaller
// one). The run-long objects are added first.
void BuildCarromOfflineScene(eng::Engine& e, const std::vector<PieceSpot>& layout);

// Registers "CarromOffline" (the tournament layout) and "CarromOfflineQuick" (QuickLayout()).
void RegisterBoardScenes();

}  // namespace kel
