/*
 * Tests a world point against a scaled circle using squared lengths: radius 0.5 at scale (2, -3)
 * reaches 1.5.
 */
#include "mechanics/TouchTarget.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace kel {

bool TouchTarget::Contains(eng::Vec2 world) const {
  if (!isActiveAndEnabled()) return false;
  const eng::Vec3 s = transform().lossyScale();
  const float r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
  return (world - transform().position().xy()).SqrLength() <= r * r;
}

}  // namespace kel
