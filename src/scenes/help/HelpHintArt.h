#pragma once
#include "platform/render/Texture.h"

// The tutorial's world-side hint pictures, painted once per run. Each is square and drawn at
// HintPixelsPerUnit().
namespace kel::help_art {

// A fingertip pressing: a soft ring around a bright dot.
eng::TextureRef TouchMarker();
// Two chevrons pointing left and right: slide this way or that.
eng::TextureRef SideArrows();
// A column of chevrons pointing down: pull back.
eng::TextureRef DownArrows();

float HintPixelsPerUnit();

}  // namespace kel::help_art
