#pragma once

namespace eng {
class Engine;
}

namespace kel {

// The scene "CarromHelp": the tutorial on the tournament board, with its welcome panel, the slide
// and pull hints and the completion panel. The run-long objects are added first.
void BuildCarromHelpScene(eng::Engine& e);

// Registers "CarromHelp".
void RegisterHelpScene();

}  // namespace kel
