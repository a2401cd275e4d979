#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class b2Body;

namespace eng {

class PhysicsWorld;
struct PhysicsBody;

// Bit flags; combine with |.
struct RigidbodyConstraints2D {
  enum : unsigned {
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePosition = 3,
    FreezeRotation = 4,
    FreezeAll = 7,
  };
};

enum class ForceMode2D { Force, Impulse };

// A simulated body for the object's colliders. Its values are kept while the object is inactive
// (the body is then out of the world) and handed to the body when it comes back.
class Rigidbody2D : public Component {
 public:
  Rigidbody2D() = default;
  ~Rigidbody2D() override;

  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void SetAngularVelocity(float degPerSecond);

  bool isKinematic() const { return isKinematic_; }
  void SetKinematic(bool on);
  float mass() const { return mass_; }
  void SetMass(float m);
  float linearDrag() const { return linearDrag_; }
  void SetLinearDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float g);
  // Continuous collision against other moving bodies, for fast ones.
  bool isBullet() const { return bullet_; }
  void SetBullet(bool on);

  // A frozen position makes the body kinematic with zero velocity until unfrozen; one frozen
  // axis only zeroes that part of the velocity every step.
  unsigned constraints() const { return constraints_; }
  void SetConstraints(unsigned flags);

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  void AddForce(Vec2 f, ForceMode2D mode = ForceMode2D::Force);
  void AddTorque(float t, ForceMode2D mode = ForceMode2D::Force);

  Vec2 position() const;  // the body's world position (the transform's after each step)
  b2Body* body() const;   // null while the object is inactive

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  bool positionFrozen() const {
    return (constraints_ & RigidbodyConstraints2D::FreezePosition) == RigidbodyConstraints2D::FreezePosition;
  }
  void Apply();

  Vec2 velocity_{};
  float angularVelocity_ = 0;
  bool isKinematic_ = false;
  float mass_ = 1;
  float linearDrag_ = 0;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1;
  bool bullet_ = false;
  unsigned constraints_ = RigidbodyConstraints2D::None;
  PhysicsWorld* world_ = nullptr;
  PhysicsBody* link_ = nullptr;
};

}  // namespace eng
