/*
 * Holds the settings of a simulated body and passes them to its Box2D body while one exists. Most
 * setters store the value first and then forward it, so a value set without a body is kept. Mass,
 * kinematic state and constraints instead go through Apply, which leaves the work to PhysicsWorld.
 * Velocity getters prefer the live body, because stepping changes the velocity there and not in
 * the stored copy.
 */
#include "platform/physics/Rigidbody2D.h"

#include <box2d/b2_body.h>

#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace eng {

// OnDisable leaves world_ set, so destroying a disabled component calls DetachBody again; that
// call must tolerate a repeat.
Rigidbody2D::~Rigidbody2D() {
  if (world_) world_->DetachBody(this);
}

void Rigidbody2D::OnEnable() {
  if (!world_) world_ = engine().Get<PhysicsWorld>();
  if (world_) world_->AttachBody(this);
}

void Rigidbody2D::OnDisable() {
  if (world_) world_->DetachBody(this);
}

b2Body* Rigidbody2D::body() const { return link_ ? link_->body : nullptr; }

void Rigidbody2D::Apply() {
  if (world_ && link_) world_->ApplyBody(link_);
}

Vec2 Rigidbody2D::velocity() const {
  if (b2Body* b = body()) return {b->GetLinearVelocity().x, b->GetLinearVelocity().y};
  return velocity_;
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  if (constraints_ & RigidbodyConstraints2D::FreezePositionX) v.x = 0;
  if (constraints_ & RigidbodyConstraints2D::FreezePositionY) v.y = 0;
  velocity_ = v;
  if (b2Body* b = body()) b->SetLinearVelocity(b2Vec2(v.x, v.y));
}

float Rigidbody2D::angularVelocity() const {
  // Box2D works in radians, while the stored value is in degrees.
  if (b2Body* b = body()) return b->GetAngularVelocity() * kRad2Deg;
  return angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degPerSecond) {
  if (constraints_ & RigidbodyConstraints2D::FreezeRotation) degPerSecond = 0;
  angularVelocity_ = degPerSecond;
  if (b2Body* b = body()) b->SetAngularVelocity(degPerSecond * kDeg2Rad);
}

void Rigidbody2D::SetKinematic(bool on) {
  if (on == isKinematic_) return;
  isKinematic_ = on;
  Apply();
}

void Rigidbody2D::SetMass(float m) {
  mass_ = m;
  Apply();
}

void Rigidbody2D::SetLinearDrag(float d) {
  linearDrag_ = d;
  if (b2Body* b = body()) b->SetLinearDamping(d);
}

void Rigidbody2D::SetAngularDrag(float d) {
  angularDrag_ = d;
  if (b2Body* b = body()) b->SetAngularDamping(d);
}

void Rigidbody2D::SetGravityScale(float g) {
  gravityScale_ = g;
  if (b2Body* b = body()) b->SetGravityScale(g);
}

void Rigidbody2D::SetBullet(bool on) {
  bullet_ = on;
  if (b2Body* b = body()) b->SetBullet(on);
}

void Rigidbody2D::SetConstraints(unsigned flags) {
  // Unknown bits go before the comparison, so they can't count as a change: 12 becomes 4.
  flags &= RigidbodyConstraints2D::FreezeAll;
  if (flags == constraints_) return;
  constraints_ = flags;
  if (flags & RigidbodyConstraints2D::FreezePositionX) velocity_.x = 0;
  if (flags & RigidbodyConstraints2D::FreezePositionY) velocity_.y = 0;
  if (flags & RigidbodyConstraints2D::FreezeRotation) angularVelocity_ = 0;
  Apply();
  if (b2Body* b = body()) {
    // Filters the live velocity through the new flags: with FreezePositionY, (3, 4) becomes (3,
    // 0).
    SetVelocity(velocity());
    // Setting a zero velocity doesn't wake a body, and a sleeping one would ignore a released
    // axis.
    b->SetAwake(true);
  }
}

bool Rigidbody2D::IsSleeping() const {
  b2Body* b = body();
  return b && !b->IsAwake();
}

void Rigidbody2D::WakeUp() {
  if (b2Body* b = body()) b->SetAwake(true);
}

void Rigidbody2D::Sleep() {
  // Box2D also zeroes the body's velocities and pending forces here.
  if (b2Body* b = body()) b->SetAwake(false);
}

void Rigidbody2D::AddForce(Vec2 f, ForceMode2D mode) {
  b2Body* b = body();
  if (!b) return;
  // On a dynamic body of mass 2, an impulse of 4 adds 2 to the speed at once; a force acts over
  // the next step. Without a body both are dropped.
  if (mode == ForceMode2D::Impulse)
    b->ApplyLinearImpulseToCenter(b2Vec2(f.x, f.y), true);
  else
    b->ApplyForceToCenter(b2Vec2(f.x, f.y), true);
}

void Rigidbody2D::AddTorque(float t, ForceMode2D mode) {
  b2Body* b = body();
  if (!b) return;
  if (mode == ForceMode2D::Impulse)
    b->ApplyAngularImpulse(t, true);
  else
    b->ApplyTorque(t, true);
}

Vec2 Rigidbody2D::position() const {
  if (b2Body* b = body()) return {b->GetPosition().x, b->GetPosition().y};
  return gameObject() ? transform().position().xy() : Vec2{};
}

}  // namespace eng
