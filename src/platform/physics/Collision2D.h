#pragma once
#include "platform/engine/Math.h"

namespace eng {

class Collider2D;
class GameObject;
class Rigidbody2D;

// A contact that began this step, as one of its two objects sees it.
struct Collision2D {
  Collider2D* collider = nullptr;       // the other object's collider
  Collider2D* otherCollider = nullptr;  // the receiving object's own collider
  Rigidbody2D* rigidbody = nullptr;     // the other object's body; null for a static collider
  Vec2 relativeVelocity;  // other's velocity minus own, both at the contact point, before impact
  Vec2 point;             // world contact point

  GameObject* gameObject() const;  // the other object
};

}  // namespace eng
