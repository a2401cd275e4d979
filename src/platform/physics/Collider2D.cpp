/*
 * Holds a collider's settings and passes changes to the physics world, which owns the fixture.
 * Without a world the setters just store values, and the fixture picks them up when it is created
 * on enabling.
 */
#include "platform/physics/Collider2D.h"

#include <box2d/b2_fixture.h>

#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

namespace eng {

namespace {
uint32_t g_nextColliderId = 0;
}

Collider2D::Collider2D() : id_(++g_nextColliderId) {}

Collider2D::~Collider2D() {
  if (world_) world_->DetachCollider(this);
}

void Collider2D::OnEnable() {
  // Detaching clears world_, so the world is looked up again on each return.
  if (!world_) world_ = engine().Get<PhysicsWorld>();
  if (world_) world_->AttachCollider(this);
}

void Collider2D::OnDisable() {
  if (world_) world_->DetachCollider(this);
}

void Collider2D::Refresh() {
  if (world_) world_->RebuildFixture(this);
}

void Collider2D::SetTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  // A trigger change is applied to the existing fixture, whereas size and offset need a new one.
  if (world_) world_->UpdateMaterial(this);
}

void Collider2D::SetOffset(Vec2 local) {
  if (local == offset_) return;
  offset_ = local;
  Refresh();
}

void Collider2D::SetFriction(float f) {
  friction_ = f;
  if (world_) world_->UpdateMaterial(this);
}

void Collider2D::SetBounciness(float b) {
  bounciness_ = b;
  if (world_) world_->UpdateMaterial(this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (link_) return link_->rb;
  return gameObject() ? gameObject()->GetComponent<Rigidbody2D>() : nullptr;
}

bool Collider2D::OverlapPoint(Vec2 world) const {
  if (!world_ || !fixture_) return false;
  world_->SyncTransforms();
  // Tested again because the sync rebuilds fixtures after a scale change, and a shape now too
  // small leaves none.
  return fixture_ && fixture_->TestPoint(b2Vec2(world.x, world.y));
}

}  // namespace eng
