#pragma once
#include <string>
#include <string_view>

#include "platform/render/Texture.h"

namespace eng {

// A downloaded picture file (PNG, JPEG, ...) as a texture; null with `error` set when the bytes
// are not a picture we can read or are larger than `maxSide` pixels on a side.
TextureRef DecodePicture(std::string_view bytes, const std::string& name, std::string* error,
                         int maxSide = 2048);

// Clears what lies outside the circle inscribed in the picture (with a soft one-pixel edge), so a
// square photo sits in the game's round avatar frames like the painted avatars do.
void RoundPicture(Texture& picture);

}  // namespace eng
