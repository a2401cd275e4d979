#pragma once
#include <vector>

#include "platform/engine/Math.h"

namespace eng {

class Collider2D;

// Queries on the current engine's physics world; empty answers when it has none.
struct Physics2D {
  static Collider2D* OverlapPoint(Vec2 world);
  static std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius);
  static Vec2 gravity();
  static void SetGravity(Vec2 g);
};

}  // namespace eng
