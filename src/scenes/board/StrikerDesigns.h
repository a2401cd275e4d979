#pragma once
#include <string>
#include <vector>

#include "platform/render/Texture.h"

// The striker designs the player can own and play with: each its own colour and pattern, told apart
// at a glance. The index is the stored striker index and the index into LevelManager::strikers.
namespace kel {

// Painted once per run; at scale 1 each disc has radius StrikerBaseRadius().
const std::vector<eng::TextureRef>& StrikerDesigns();
const std::vector<std::string>& StrikerDesignNames();
// Pixels per world unit that give a design the striker's size.
float StrikerPixelsPerUnit();
// The design for a stored index: an index below 0 or past the list shows design 0.
const eng::TextureRef& StrikerDesign(int index);

}  // namespace kel
