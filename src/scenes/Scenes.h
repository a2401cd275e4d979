#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace kel {

// Registers every scene the game builds, by name. Safe to call more than once.
void RegisterScenes();

// The run-long objects every scene brings: the match setup object and the sound player. The
// first copies are kept for the whole run; a copy brought by a scene loaded later destroys
// itself, so whatever scene opens first, they exist.
void AddRunLongObjects(eng::Engine& engine);

}  // namespace kel
