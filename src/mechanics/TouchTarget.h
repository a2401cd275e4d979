#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace kel {

// A round spot of the board a finger can press: a striker's grip (its child 0) and a slider's
// handle. It answers while enabled and active; its size follows the object's scale.
class TouchTarget : public eng::Component {
 public:
  float radius = 0.5f;  // at scale 1

  explicit TouchTarget(float r = 0.5f) : radius(r) {}
  bool Contains(eng::Vec2 world) const;
};

}  // namespace kel
