/*
 * Forwards static calls to the current engine's physics world, looked up afresh on each call so
 * that nothing here holds a stale pointer.
 */
#include "platform/physics/Physics2D.h"

#include "platform/physics/PhysicsWorld.h"

namespace eng {

Collider2D* Physics2D::OverlapPoint(Vec2 world) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->OverlapPoint(world) : nullptr;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 center, float radius) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->OverlapCircleAll(center, radius) : std::vector<Collider2D*>{};
}

Vec2 Physics2D::gravity() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->gravity() : Vec2{};
}

void Physics2D::SetGravity(Vec2 g) {
  // Without a world the value is dropped, not kept for a later one.
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

}  // namespace eng
