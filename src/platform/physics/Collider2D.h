#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class b2Fixture;
class b2Shape;

namespace eng {

class PhysicsWorld;
class Rigidbody2D;
struct PhysicsBody;

// A shape on an object. It joins the Rigidbody2D of its own object, or a static body that follows
// the object's transform when there is none. Its size follows the object's lossy scale.
class Collider2D : public Component {
 public:
  ~Collider2D() override;

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool on);
  Vec2 offset() const { return offset_; }
  void SetOffset(Vec2 local);
  float friction() const { return friction_; }
  void SetFriction(float f);
  float bounciness() const { return bounciness_; }  // restitution
  void SetBounciness(float b);

  Rigidbody2D* attachedRigidbody() const;
  // Whether the world point lies inside this collider as it is in the world now.
  bool OverlapPoint(Vec2 world) const;

  // Unique for the run, never reused: identifies overlap pairs across steps.
  uint32_t id() const { return id_; }
  b2Fixture* fixture() const { return fixture_; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  static constexpr float kMinSize = 1e-3f;  // smaller shapes are left out of the world

  Collider2D();
  // The shape in body space at the given absolute scale, or null when it is too small to exist.
  virtual const b2Shape* BuildShape(Vec2 absScale) = 0;
  // Rebuilds the fixture after a change of size or offset.
  void Refresh();

 private:
  friend class PhysicsWorld;
  uint32_t id_;
  bool isTrigger_ = false;
  Vec2 offset_{};
  float friction_ = 0.4f;
  float bounciness_ = 0;
  PhysicsWorld* world_ = nullptr;
  PhysicsBody* link_ = nullptr;
  b2Fixture* fixture_ = nullptr;
};

}  // namespace eng
