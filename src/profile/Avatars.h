#pragma once
#include <vector>

#include "platform/render/Texture.h"

namespace kel {

// The avatar pictures, indexed like the stored "avatar"; entry 0 is the default avatar. Painted
// once, on first use.
const std::vector<eng::TextureRef>& Avatars();
const eng::TextureRef& DefaultAvatar();
// The computer opponent's picture: a robot's head, unlike any player's avatar.
const eng::TextureRef& ComputerAvatar();

}  // namespace kel
