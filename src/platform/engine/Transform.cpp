/*
 * Derives world position, rotation and scale by walking up the parents on each call, so no cached
 * value needs refreshing after a local field or a parent changes. A root's local values are its
 * world values. The setters convert the wanted world value back through the parent and store only
 * local fields.
 */
#include "platform/engine/Transform.h"

#include "platform/engine/GameObject.h"

namespace eng {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform : nullptr;
}

Vec2 Transform::TransformPoint(Vec2 local) const {
  Vec3 s = lossyScale();
  float r = rotation() * kDeg2Rad;
  float c = std::cos(r), sn = std::sin(r);
  // Scale, then rotate, then move: with scale 2, rotation 90 and position (10, 0), local (1, 0)
  // becomes (2, 0), (0, 2), then (10, 2).
  Vec2 scaled{local.x * s.x, local.y * s.y};
  Vec3 p = position();
  return {p.x + scaled.x * c - scaled.y * sn, p.y + scaled.x * sn + scaled.y * c};
}

Vec2 Transform::InverseTransformPoint(Vec2 world) const {
  Vec3 s = lossyScale();
  float r = -rotation() * kDeg2Rad;
  float c = std::cos(r), sn = std::sin(r);
  Vec3 p = position();
  Vec2 d{world.x - p.x, world.y - p.y};
  Vec2 rot{d.x * c - d.y * sn, d.x * sn + d.y * c};
  // Scale is undone last, the reverse of TransformPoint; an axis with zero scale yields 0 instead
  // of a division by zero.
  return {s.x != 0 ? rot.x / s.x : 0, s.y != 0 ? rot.y / s.y : 0};
}

Vec3 Transform::position() const {
  Transform* p = parent();
  if (!p) return localPosition;
  Vec2 w = p->TransformPoint(localPosition.xy());
  // Depth is simply added up the chain; the parent's scale does not affect it.
  return {w.x, w.y, p->position().z + localPosition.z};
}

void Transform::SetPosition(Vec3 world) {
  Transform* p = parent();
  if (!p) {
    localPosition = world;
    return;
  }
  Vec2 l = p->InverseTransformPoint(world.xy());
  localPosition = {l.x, l.y, world.z - p->position().z};
}

float Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() + localRotation : localRotation;
}

void Transform::SetRotation(float worldDegrees) {
  Transform* p = parent();
  localRotation = p ? worldDegrees - p->rotation() : worldDegrees;
}

Vec3 Transform::lossyScale() const {
  Transform* p = parent();
  if (!p) return localScale;
  Vec3 ps = p->lossyScale();
  return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

}  // namespace eng
