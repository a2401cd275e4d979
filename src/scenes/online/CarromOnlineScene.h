#pragma once

namespace eng {
class Engine;
}

namespace kel {

// "CarromOnline": the board with both sliders and pads, the match HUD, the notices, the
// matchmaking screens and the CarromGameManager with its scene view. The strikers, their dot sets
// and the pieces are not scene objects: the devices create them over the network from the
// resources registered here ("Ball", "Trajectory Dots", "White", "Black", "Red").
void BuildCarromOnlineScene(eng::Engine& e);
void RegisterOnlineScene();

}  // namespace kel
