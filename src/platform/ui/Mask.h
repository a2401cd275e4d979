#pragma once
#include "platform/engine/Component.h"

namespace eng {

// Clips the children of its object to its rectangle (its screen bounds when turned), for
// drawing and for the pointer.
class Mask : public Component {};

}  // namespace eng
