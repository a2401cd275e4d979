#pragma once
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace eng {

class Collider2D;
class Rigidbody2D;

// The Box2D side of one object: its body and what is attached to it. Internal to the physics layer.
struct PhysicsBody {
  GameObject* object = nullptr;
  b2Body* body = nullptr;
  Rigidbody2D* rb = nullptr;           // while the object's Rigidbody2D is enabled
  std::vector<Collider2D*> colliders;  // the enabled ones
  // The transform's world pose as last written to or read from the body.
  Vec2 pos{};
  float rot = 0;
  Vec2 scale{1, 1};
  b2Vec2 bodyPos{0, 0};  // the body's pose at that time
  float bodyAngle = 0;
  b2Vec2 prevCenter{0, 0};  // centre of mass before the step, for the swept trigger test
  bool swept = false;       // a bullet that was awake before the step
  // Where a swept body was when one of its contacts began inside the step: a fast body that bounces
  // off a wall mid-step turns there, and its path to the end of the step is no longer one line.
  std::vector<b2Vec2> bends;
};

// Runs the Box2D world of one engine: after every FixedUpdate of a step it pushes the transforms the
// game changed into the bodies, steps, pulls the poses back and then reports contacts.
//
// Reports, after the step, to every enabled component of both objects, in contact order:
// OnCollisionEnter2D for each solid contact that began; OnTriggerExit2D for each trigger pair that
// stopped overlapping; then for each overlapping trigger pair OnTriggerEnter2D on the first step it
// overlaps and OnTriggerStay2D on every step it overlaps, the first one included. A collider that is
// disabled leaves its pairs with an exit on the next step; one that is destroyed gets no reports.
// Box2D never lets two non-dynamic bodies touch: a trigger that has to see static colliders needs a
// dynamic Rigidbody2D (gravity scale 0).
class PhysicsWorld : public Subsystem {
 public:
  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of the current engine, or null.
  static PhysicsWorld* Current();

  Vec2 gravity() const;
  void SetGravity(Vec2 g);

  // Moves the bodies to where the game put their objects; steps and queries do this themselves.
  void SyncTransforms();

  // The collider under a world point, triggers included: the one with the lowest transform z, the
  // latest made on a tie. Null when there is none.
  Collider2D* OverlapPoint(Vec2 world);
  void OverlapCircleAll(Vec2 center, float radius, std::vector<Collider2D*>& out);
  std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius);

  int stepCount() const { return steps_; }
  b2World& world() { return *world_; }

  void OnFixedStep(float dt) override;
  void OnObjectDestroyed(GameObject* obj) override;
  void OnSceneUnload() override;
  // A moving body awake in the world.
  bool Live() const override;

 private:
  friend class Collider2D;
  friend class Rigidbody2D;

  struct Pair {
    uint64_t key;
    Ref<Collider2D> a, b;
  };
  enum class EventKind : uint8_t { Collision, Exit, Enter, Stay };
  struct Event {
    EventKind kind;
    Ref<Collider2D> a, b;
    Vec2 relativeVelocity{};  // b's minus a's, at the point
    Vec2 point{};
  };
  class Listener : public b2ContactListener {
   public:
    explicit Listener(PhysicsWorld* w) : w_(w) {}
    void BeginContact(b2Contact* c) override;

   private:
    PhysicsWorld* w_;
  };

  // Called by the components.
  void AttachCollider(Collider2D* c);
  void DetachCollider(Collider2D* c);
  void RebuildFixture(Collider2D* c);
  void UpdateMaterial(Collider2D* c);
  void AttachBody(Rigidbody2D* rb);
  void DetachBody(Rigidbody2D* rb);
  void ApplyBody(PhysicsBody* link);

  PhysicsBody* Acquire(GameObject* obj);
  void Release(PhysicsBody* link);  // drops the body and the link when nothing is attached
  void EnsureBody(PhysicsBody* link);
  void CreateFixture(PhysicsBody* link, Collider2D* c);
  void DestroyFixture(Collider2D* c);
  void ApplyMass(PhysicsBody* link);
  void PushTransform(PhysicsBody* link);
  void PullTransform(PhysicsBody* link);
  void WakeAround(b2Body* body);
  // A changed body wakes itself, or a static one what lies around it.
  void WakeChanged(b2Body* body);
  void CollectPairs();
  void AddSweptPairs();
  void BuildEvents();
  void Deliver();
  static void DeliverTo(EventKind kind, Collider2D* self, Collider2D* other, Vec2 relativeVelocity,
                        Vec2 point);

  std::unique_ptr<b2World> world_;
  Listener listener_{this};
  std::vector<std::unique_ptr<PhysicsBody>> links_;
  std::unordered_map<GameObject*, PhysicsBody*> byObject_;
  std::vector<Pair> prev_, cur_;
  std::vector<uint64_t> prevKeys_, curKeys_;  // sorted, for lookups
  std::vector<Event> events_;
  std::vector<Event> collisions_;  // filled by the listener during the step
  std::vector<b2AABB> sensorBoxes_;  // scratch for the swept trigger test
  std::vector<b2Vec2> sweptPath_;
  int steps_ = 0;
  bool delivering_ = false;
};

}  // namespace eng
