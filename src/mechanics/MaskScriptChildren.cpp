/*
 * Tests whether an aiming dot covers an obstacle and keeps the answer for the two report methods,
 * so Test must run before them.
 */
#include "mechanics/MaskScriptChildren.h"

#include <algorithm>
#include <cmath>

#include "mechanics/OfflineStriker.h"
#include "platform/engine/GameObject.h"
#include "sim/BoardSim.h"

namespace kel {

void MaskScriptChildren::Test(const sim::BoardSim& board, bool shown) {
  const bool was = over_;
  over_ = false;
  if (shown) {
    const eng::Vec3 s = transform().lossyScale();
    const float r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
    const eng::Vec2 at = transform().position().xy();
    over_ = board.TouchesCushion(at, r) || !board.Overlapping(at, r).empty();
  }
  // Holds only for the Test in which the dot turns clear; hiding the line over an obstacle counts
  // too.
  left_ = was && !over_;
}

void MaskScriptChildren::ReportLeft(OfflineStriker& owner) const {
  if (left_) owner.uncollided(gameObject());
}

void MaskScriptChildren::ReportOver(OfflineStriker& owner) const {
  if (over_) owner.collided(gameObject());
}

}  // namespace kel
