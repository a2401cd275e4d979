/*
 * Turns a radius and an offset into a Box2D circle, which stays round under uneven scale by
 * following the larger axis.
 */
#include "platform/physics/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace eng {

void CircleCollider2D::SetRadius(float r) {
  if (r == radius_) return;
  radius_ = r;
  Refresh();
}

float CircleCollider2D::worldRadius() const {
  // Works without a game object, taking the scale as 1.
  Vec3 s = gameObject() ? transform().lossyScale() : Vec3{1, 1, 1};
  return radius_ * std::max(std::fabs(s.x), std::fabs(s.y));
}

const b2Shape* CircleCollider2D::BuildShape(Vec2 scale) {
  float r = radius_ * std::max(std::fabs(scale.x), std::fabs(scale.y));
  // Written negated so that a NaN radius is refused too.
  if (!(r >= kMinSize)) return nullptr;
  shape_.m_radius = r;
  shape_.m_p.Set(offset().x * scale.x, offset().y * scale.y);
  return &shape_;
}

}  // namespace eng
