#pragma once
#include "platform/engine/Math.h"

namespace eng {

class GameObject;

// Position, z rotation (degrees) and scale, relative to the parent. World values are
// composed through the parents.
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  Vec3 localPosition{};
  float localRotation = 0;  // degrees about z
  Vec3 localScale{1, 1, 1};

  Vec3 position() const;  // world
  void SetPosition(Vec3 world);
  float rotation() const;  // world degrees
  void SetRotation(float worldDegrees);
  Vec3 lossyScale() const;
  void SetScale(float s) { localScale = {s, s, s}; }

  Vec2 TransformPoint(Vec2 local) const;  // local -> world
  Vec2 InverseTransformPoint(Vec2 world) const;

  GameObject* gameObject() const { return owner_; }
  Transform* parent() const;

 private:
  GameObject* owner_;
};

}  // namespace eng
