/*
 * Turns a size and an offset into a Box2D polygon, rebuilding the fixture when the size changes.
 */
#include "platform/physics/BoxCollider2D.h"

#include <cmath>

namespace eng {

void BoxCollider2D::SetSize(Vec2 s) {
  if (s == size_) return;
  size_ = s;
  Refresh();
}

const b2Shape* BoxCollider2D::BuildShape(Vec2 scale) {
  // SetAsBox takes half extents; the absolute value keeps them positive under a mirrored scale.
  float hx = 0.5f * std::fabs(size_.x * scale.x);
  float hy = 0.5f * std::fabs(size_.y * scale.y);
  // Box2D refuses boxes without area.
  if (!(hx >= kMinSize) || !(hy >= kMinSize)) return nullptr;
  shape_.SetAsBox(hx, hy, b2Vec2(offset().x * scale.x, offset().y * scale.y), 0);
  return &shape_;
}

}  // namespace eng
