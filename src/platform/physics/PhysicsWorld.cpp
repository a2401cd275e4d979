#include "platform/physics/PhysicsWorld.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_time_of_impact.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody2D.h"

namespace eng {

namespace {

// Engine::Get walks the subsystems with dynamic_cast; the game asks for the world often.
PhysicsWorld* g_cachedWorld = nullptr;
Engine* g_cachedEngine = nullptr;

Collider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

bool Has(const std::vector<uint64_t>& sorted, uint64_t key) {
  return std::binary_search(sorted.begin(), sorted.end(), key);
}

Vec2 ToVec(b2Vec2 v) { return {v.x, v.y}; }

b2AABB BodyAABB(b2Body* body, bool& any) {
  b2AABB box;
  any = false;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2AABB& a = f->GetAABB(0);
    if (!any)
      box = a;
    else
      box.Combine(a);
    any = true;
  }
  return box;
}

template <class F>
struct QueryFn : b2QueryCallback {
  F fn;
  explicit QueryFn(F f) : fn(std::move(f)) {}
  bool ReportFixture(b2Fixture* f) override { return fn(f); }
};
template <class F>
void Query(const b2World& w, const b2AABB& box, F fn) {
  QueryFn<F> q(std::move(fn));
  w.QueryAABB(&q, box);
}

bool Excluded(const Collider2D* c) { return c->gameObject()->destroyPending(); }

}  // namespace

GameObject* Collision2D::gameObject() const { return collider ? collider->gameObject() : nullptr; }

PhysicsWorld::PhysicsWorld() : world_(std::make_unique<b2World>(b2Vec2(0, 0))) {
  world_->SetContactListener(&listener_);
}

PhysicsWorld::~PhysicsWorld() {
  if (g_cachedWorld == this) {
    g_cachedWorld = nullptr;
    g_cachedEngine = nullptr;
  }
  // Components that outlive the world keep their values and forget the bodies, which go with it.
  for (auto& l : links_) {
    if (l->rb) {
      l->rb->world_ = nullptr;
      l->rb->link_ = nullptr;
    }
    for (auto* c : l->colliders) {
      c->world_ = nullptr;
      c->link_ = nullptr;
      c->fixture_ = nullptr;
    }
  }
  world_->SetContactListener(nullptr);
}

PhysicsWorld* PhysicsWorld::Current() {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  if (e == g_cachedEngine && g_cachedWorld) return g_cachedWorld;
  PhysicsWorld* w = e->Get<PhysicsWorld>();
  if (w) {
    g_cachedWorld = w;
    g_cachedEngine = e;
  }
  return w;
}

Vec2 PhysicsWorld::gravity() const { return ToVec(world_->GetGravity()); }
void PhysicsWorld::SetGravity(Vec2 g) { world_->SetGravity(b2Vec2(g.x, g.y)); }

// --- bodies and fixtures -------------------------------------------------------------------------

PhysicsBody* PhysicsWorld::Acquire(GameObject* obj) {
  auto it = byObject_.find(obj);
  if (it != byObject_.end()) return it->second;
  links_.push_back(std::make_unique<PhysicsBody>());
  PhysicsBody* link = links_.back().get();
  link->object = obj;
  byObject_[obj] = link;
  return link;
}

void PhysicsWorld::Release(PhysicsBody* link) {
  if (link->rb || !link->colliders.empty()) return;
  if (link->body) world_->DestroyBody(link->body);
  byObject_.erase(link->object);
  links_.erase(std::find_if(links_.begin(), links_.end(),
                            [&](const std::unique_ptr<PhysicsBody>& l) { return l.get() == link; }));
}

void PhysicsWorld::EnsureBody(PhysicsBody* link) {
  if (!link->body) {
    Transform& t = link->object->transform;
    Vec3 p = t.position();
    Vec3 s = t.lossyScale();
    link->pos = p.xy();
    link->rot = t.rotation();
    link->scale = {s.x, s.y};
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(p.x, p.y);
    def.angle = link->rot * kDeg2Rad;
    link->body = world_->CreateBody(&def);
    link->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(link);
    link->bodyPos = link->body->GetPosition();
    link->bodyAngle = link->body->GetAngle();
  }
  ApplyBody(link);
}

void PhysicsWorld::ApplyBody(PhysicsBody* link) {
  b2Body* b = link->body;
  if (!b) return;
  Rigidbody2D* rb = link->rb;
  b2BodyType type = !rb                                          ? b2_staticBody
                    : (rb->isKinematic_ || rb->positionFrozen()) ? b2_kinematicBody
                                                                 : b2_dynamicBody;
  // SetType drops the body's contacts: only when it really changes.
  if (b->GetType() != type) b->SetType(type);
  if (rb) {
    b->SetLinearDamping(rb->linearDrag_);
    b->SetAngularDamping(rb->angularDrag_);
    b->SetGravityScale(rb->gravityScale_);
    b->SetBullet(rb->bullet_);
    bool fixedRotation = (rb->constraints_ & RigidbodyConstraints2D::FreezeRotation) != 0;
    if (b->IsFixedRotation() != fixedRotation) b->SetFixedRotation(fixedRotation);
    if (rb->positionFrozen()) {
      b->SetLinearVelocity(b2Vec2(0, 0));
      b->SetAngularVelocity(0);
    }
  }
  ApplyMass(link);
}

void PhysicsWorld::ApplyMass(PhysicsBody* link) {
  b2Body* b = link->body;
  if (!b || !link->rb || b->GetType() != b2_dynamicBody) return;
  // The shapes give the centre and the spread; the Rigidbody2D gives the mass.
  b->ResetMassData();
  b2MassData md;
  b->GetMassData(&md);
  float m = std::max(link->rb->mass_, 1e-4f);
  float centerSq = b2Dot(md.center, md.center);
  float centralI = md.I - md.mass * centerSq;
  if (md.mass > 0 && centralI > 1e-12f)
    md.I = centralI * (m / md.mass) + m * centerSq;
  else
    md.I = 0;
  md.mass = m;
  b->SetMassData(&md);
}

void PhysicsWorld::CreateFixture(PhysicsBody* link, Collider2D* c) {
  c->fixture_ = nullptr;
  const b2Shape* shape = c->BuildShape(link->scale);
  if (!shape) return;
  b2FixtureDef fd;
  fd.shape = shape;
  fd.density = 1;
  fd.friction = c->friction_;
  fd.restitution = c->bounciness_;
  fd.isSensor = c->isTrigger_;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
  c->fixture_ = link->body->CreateFixture(&fd);
}

void PhysicsWorld::DestroyFixture(Collider2D* c) {
  if (c->fixture_ && c->link_ && c->link_->body) c->link_->body->DestroyFixture(c->fixture_);
  c->fixture_ = nullptr;
}

void PhysicsWorld::WakeAround(b2Body* body) {
  // A static body that moves or grows wakes nothing by itself, and contacts between a static and a
  // sleeping body are never updated.
  bool any;
  b2AABB box = BodyAABB(body, any);
  if (!any) return;
  Query(*world_, box, [](b2Fixture* f) {
    if (f->GetBody()->GetType() != b2_staticBody) f->GetBody()->SetAwake(true);
    return true;
  });
}

void PhysicsWorld::WakeChanged(b2Body* body) {
  if (body->GetType() == b2_staticBody)
    WakeAround(body);
  else
    body->SetAwake(true);
}

void PhysicsWorld::AttachCollider(Collider2D* c) {
  PhysicsBody* link = Acquire(c->gameObject());
  if (std::find(link->colliders.begin(), link->colliders.end(), c) == link->colliders.end())
    link->colliders.push_back(c);
  c->link_ = link;
  EnsureBody(link);
  CreateFixture(link, c);
  ApplyMass(link);
  WakeChanged(link->body);
}

void PhysicsWorld::DetachCollider(Collider2D* c) {
  PhysicsBody* link = c->link_;
  if (link) {
    if (link->body) WakeAround(link->body);
    DestroyFixture(c);
    link->colliders.erase(std::remove(link->colliders.begin(), link->colliders.end(), c),
                          link->colliders.end());
    ApplyMass(link);
  }
  c->link_ = nullptr;
  c->world_ = nullptr;
  c->fixture_ = nullptr;
  if (link) Release(link);
}

void PhysicsWorld::RebuildFixture(Collider2D* c) {
  PhysicsBody* link = c->link_;
  if (!link || !link->body) return;
  DestroyFixture(c);
  CreateFixture(link, c);
  ApplyMass(link);
  WakeChanged(link->body);
}

void PhysicsWorld::UpdateMaterial(Collider2D* c) {
  b2Fixture* f = c->fixture_;
  if (!f) return;
  f->SetFriction(c->friction_);
  f->SetRestitution(c->bounciness_);
  if (f->IsSensor() != c->isTrigger_) {
    f->SetSensor(c->isTrigger_);
    if (f->GetBody()->GetType() == b2_staticBody) WakeAround(f->GetBody());
  }
  // Touching contacts mixed the old values when they began.
  for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
    if (e->contact->GetFixtureA() != f && e->contact->GetFixtureB() != f) continue;
    e->contact->ResetFriction();
    e->contact->ResetRestitution();
  }
}

void PhysicsWorld::AttachBody(Rigidbody2D* rb) {
  PhysicsBody* link = Acquire(rb->gameObject());
  link->rb = rb;
  rb->link_ = link;
  EnsureBody(link);
  b2Body* b = link->body;
  if (!rb->positionFrozen()) {
    b->SetLinearVelocity(b2Vec2(rb->velocity_.x, rb->velocity_.y));
    b->SetAngularVelocity(rb->angularVelocity_ * kDeg2Rad);
  }
  b->SetAwake(true);
}

void PhysicsWorld::DetachBody(Rigidbody2D* rb) {
  PhysicsBody* link = rb->link_;
  if (link && link->body) {
    // Kept for when the object comes back.
    rb->velocity_ = ToVec(link->body->GetLinearVelocity());
    rb->angularVelocity_ = link->body->GetAngularVelocity() * kRad2Deg;
  }
  rb->link_ = nullptr;
  rb->world_ = nullptr;
  if (!link) return;
  link->rb = nullptr;
  ApplyBody(link);
  Release(link);
}

// --- the step ------------------------------------------------------------------------------------

// A body on a root object, as nearly all are, has its world pose in its local values: read and
// written directly, without the walk through the parents.
namespace {
struct Pose {
  Vec3 position;
  float rotation;
  Vec3 scale;
};
Pose WorldPose(const GameObject* o) {
  const Transform& t = o->transform;
  if (!o->parent()) return {t.localPosition, t.localRotation, t.localScale};
  return {t.position(), t.rotation(), t.lossyScale()};
}
}  // namespace

void PhysicsWorld::PushTransform(PhysicsBody* link) {
  b2Body* b = link->body;
  const Pose pose = WorldPose(link->object);
  Vec3 s = pose.scale;
  bool moved = false;
  if (s.x != link->scale.x || s.y != link->scale.y) {
    link->scale = {s.x, s.y};
    for (auto* c : link->colliders) {
      DestroyFixture(c);
      CreateFixture(link, c);
    }
    ApplyMass(link);
    moved = true;
  }
  Vec3 p = pose.position;
  float r = pose.rotation;
  if (p.x != link->pos.x || p.y != link->pos.y || r != link->rot) {
    link->pos = p.xy();
    link->rot = r;
    b->SetTransform(b2Vec2(p.x, p.y), r * kDeg2Rad);
    link->bodyPos = b->GetPosition();
    link->bodyAngle = b->GetAngle();
    moved = true;
  }
  if (moved) WakeChanged(b);
}

void PhysicsWorld::PullTransform(PhysicsBody* link) {
  b2Body* b = link->body;
  const b2Vec2& bp = b->GetPosition();
  float angle = b->GetAngle();
  bool posChanged = bp.x != link->bodyPos.x || bp.y != link->bodyPos.y;
  bool rotChanged = angle != link->bodyAngle;
  if (!posChanged && !rotChanged) return;
  Transform& t = link->object->transform;
  if (!link->object->parent()) {
    if (posChanged) t.localPosition = {bp.x, bp.y, t.localPosition.z};
    if (rotChanged) t.localRotation = angle * kRad2Deg;
    link->pos = t.localPosition.xy();
    link->rot = t.localRotation;
  } else {
    if (posChanged) t.SetPosition({bp.x, bp.y, t.position().z});
    if (rotChanged) t.SetRotation(angle * kRad2Deg);
    // What the transform reads back, so that rounding through a parent is not taken for a move.
    link->pos = t.position().xy();
    link->rot = t.rotation();
  }
  link->bodyPos = bp;
  link->bodyAngle = angle;
}

void PhysicsWorld::SyncTransforms() {
  for (auto& l : links_)
    if (l->body) PushTransform(l.get());
}

void PhysicsWorld::OnFixedStep(float dt) {
  ++steps_;
  for (auto& up : links_) {
    PhysicsBody* link = up.get();
    if (!link->body) continue;
    PushTransform(link);
    b2Body* b = link->body;
    link->swept = false;
    Rigidbody2D* rb = link->rb;
    if (!rb || b->GetType() != b2_dynamicBody) continue;
    unsigned frozen = rb->constraints_ & RigidbodyConstraints2D::FreezePosition;
    if (frozen) {
      b2Vec2 v = b->GetLinearVelocity();
      if (frozen & RigidbodyConstraints2D::FreezePositionX) v.x = 0;
      if (frozen & RigidbodyConstraints2D::FreezePositionY) v.y = 0;
      b->SetLinearVelocity(v);
    }
    if (rb->bullet_ && b->IsAwake()) {
      link->prevCenter = b->GetWorldCenter();
      link->swept = true;
      link->bends.clear();
    }
  }
  collisions_.clear();
  world_->Step(dt, kVelocityIterations, kPositionIterations);
  for (auto& up : links_) {
    PhysicsBody* link = up.get();
    if (!link->body || link->body->GetType() == b2_staticBody) continue;
    if (link->rb && (link->rb->constraints_ & RigidbodyConstraints2D::FreezePosition) &&
        link->body->GetType() == b2_dynamicBody) {
      b2Vec2 v = link->body->GetLinearVelocity();
      if (link->rb->constraints_ & RigidbodyConstraints2D::FreezePositionX) v.x = 0;
      if (link->rb->constraints_ & RigidbodyConstraints2D::FreezePositionY) v.y = 0;
      link->body->SetLinearVelocity(v);
    }
    PullTransform(link);
  }
  CollectPairs();
  AddSweptPairs();
  BuildEvents();
  Deliver();
}

void PhysicsWorld::Listener::BeginContact(b2Contact* c) {
  // Only recorded here: the world is locked, and the game may change anything in its callbacks.
  b2Fixture* fa = c->GetFixtureA();
  b2Fixture* fb = c->GetFixtureB();
  if (fa->IsSensor() || fb->IsSensor()) return;
  // During the time-of-impact pass the bodies stand where they hit: a bend in their swept path.
  for (b2Body* body : {fa->GetBody(), fb->GetBody()}) {
    auto* link = reinterpret_cast<PhysicsBody*>(body->GetUserData().pointer);
    if (link && link->swept) link->bends.push_back(body->GetWorldCenter());
  }
  b2WorldManifold wm;
  c->GetWorldManifold(&wm);
  int n = c->GetManifold()->pointCount;
  b2Vec2 p = n >= 2   ? 0.5f * (wm.points[0] + wm.points[1])
             : n == 1 ? wm.points[0]
                      : fa->GetBody()->GetPosition();
  b2Vec2 va = fa->GetBody()->GetLinearVelocityFromWorldPoint(p);
  b2Vec2 vb = fb->GetBody()->GetLinearVelocityFromWorldPoint(p);
  Event e;
  e.kind = EventKind::Collision;
  e.a.reset(ColliderOf(fa));
  e.b.reset(ColliderOf(fb));
  e.relativeVelocity = ToVec(vb - va);
  e.point = ToVec(p);
  w_->collisions_.push_back(std::move(e));
}

void PhysicsWorld::CollectPairs() {
  cur_.clear();
  for (b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) {
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) continue;
    // The contact's touching flag was worked out before the bodies moved in this step, and never for
    // a sleeping body against a static one: test the poses the step ended with.
    if (!b2TestOverlap(fa->GetShape(), c->GetChildIndexA(), fb->GetShape(), c->GetChildIndexB(),
                       fa->GetBody()->GetTransform(), fb->GetBody()->GetTransform()))
      continue;
    Collider2D* a = ColliderOf(fa);
    Collider2D* b = ColliderOf(fb);
    cur_.push_back({PairKey(a->id_, b->id_), Ref<Collider2D>(a), Ref<Collider2D>(b)});
  }
  curKeys_.clear();
  for (auto& p : cur_) curKeys_.push_back(p.key);
  std::sort(curKeys_.begin(), curKeys_.end());
}

// Triggers get no continuous collision: a fast bullet can cross a small trigger between two steps.
// Its path over the step is tested against the triggers it did not end up touching.
void PhysicsWorld::AddSweptPairs() {
  size_t found = cur_.size();
  bool anySwept = false;
  for (auto& up : links_) anySwept = anySwept || up->swept;
  if (!anySwept) return;
  // Only pairs with a trigger in them count. A board has a handful of triggers and a tree query
  // walks every piece and cushion: the boxes of the triggers, a little grown, tell which sweeps
  // can find one at all. A sweep that reaches none of them is not queried; the others are, as
  // before, so the pairs and their order stay the same.
  constexpr size_t kMaxSensorBoxes = 32;
  constexpr float kSensorMargin = 0.05f;  // well past the time of impact's slop and tolerance
  sensorBoxes_.clear();
  bool filter = true;
  for (auto& up : links_) {
    for (auto* c : up->colliders) {
      b2Fixture* g = c->fixture_;
      if (!g || !g->IsSensor()) continue;
      if (sensorBoxes_.size() == kMaxSensorBoxes) {
        filter = false;
        break;
      }
      int children = g->GetShape()->GetChildCount();
      b2AABB box = g->GetAABB(0);
      for (int k = 1; k < children; ++k) box.Combine(g->GetAABB(k));
      box.lowerBound -= b2Vec2(kSensorMargin, kSensorMargin);
      box.upperBound += b2Vec2(kSensorMargin, kSensorMargin);
      sensorBoxes_.push_back(box);
    }
    if (!filter) break;
  }
  auto reachesTrigger = [&](const b2AABB& box) {
    if (!filter) return true;
    for (const b2AABB& s : sensorBoxes_)
      if (b2TestOverlap(box, s)) return true;
    return false;
  };
  std::vector<b2Vec2>& path = sweptPath_;
  for (auto& up : links_) {
    PhysicsBody* link = up.get();
    if (!link->swept) continue;
    b2Body* body = link->body;
    b2Vec2 center = body->GetWorldCenter();
    path.clear();
    path.push_back(link->prevCenter);
    path.insert(path.end(), link->bends.begin(), link->bends.end());
    path.push_back(center);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
      const b2AABB& now = f->GetAABB(0);
      b2Vec2 half = now.GetExtents();
      for (size_t leg = 0; leg + 1 < path.size(); ++leg) {
        b2Vec2 from = path[leg], to = path[leg + 1];
        // A short straight step is covered by the overlap tests at the ends of the steps; a leg
        // that ends at a bend is not, so it is always swept.
        if (link->bends.empty() && (to - from).Length() <= 0.5f * std::min(half.x, half.y)) continue;
        b2AABB box, before;
        box.lowerBound = now.lowerBound + (to - center);
        box.upperBound = now.upperBound + (to - center);
        before.lowerBound = now.lowerBound + (from - center);
        before.upperBound = now.upperBound + (from - center);
        box.Combine(before);
        if (!f->IsSensor() && !reachesTrigger(box)) continue;
        Query(*world_, box, [&](b2Fixture* g) {
          b2Body* other = g->GetBody();
          if (other == body || (!f->IsSensor() && !g->IsSensor())) return true;
          Collider2D* a = ColliderOf(f);
          Collider2D* b = ColliderOf(g);
          uint64_t key = PairKey(a->id_, b->id_);
          if (Has(curKeys_, key)) return true;
          for (size_t i = found; i < cur_.size(); ++i)
            if (cur_[i].key == key) return true;
          b2TOIInput in;
          in.proxyA.Set(f->GetShape(), 0);
          // The time of impact stops 3 slops short of touching; widen the sweep by that much so that
          // the path is held to the same line as the overlap test at a step's end.
          in.proxyA.m_radius += 3 * b2_linearSlop;
          in.proxyB.Set(g->GetShape(), 0);
          in.sweepA.localCenter = body->GetLocalCenter();
          in.sweepA.c0 = from;
          in.sweepA.c = to;
          in.sweepA.a0 = in.sweepA.a = body->GetAngle();
          in.sweepA.alpha0 = 0;
          in.sweepB.localCenter = other->GetLocalCenter();
          in.sweepB.c0 = in.sweepB.c = other->GetWorldCenter();
          in.sweepB.a0 = in.sweepB.a = other->GetAngle();
          in.sweepB.alpha0 = 0;
          in.tMax = 1;
          b2TOIOutput out;
          b2TimeOfImpact(&out, &in);
          if (out.state == b2TOIOutput::e_touching)
            cur_.push_back({key, Ref<Collider2D>(a), Ref<Collider2D>(b)});
          return true;
        });
      }
    }
  }
  if (cur_.size() == found) return;
  for (size_t i = found; i < cur_.size(); ++i) curKeys_.push_back(cur_[i].key);
  std::sort(curKeys_.begin(), curKeys_.end());
}

void PhysicsWorld::BuildEvents() {
  events_.clear();
  for (auto& c : collisions_) events_.push_back(std::move(c));
  collisions_.clear();
  for (auto& p : prev_)
    if (!Has(curKeys_, p.key)) events_.push_back({EventKind::Exit, p.a, p.b, {}, {}});
  for (auto& p : cur_) {
    if (!Has(prevKeys_, p.key)) events_.push_back({EventKind::Enter, p.a, p.b, {}, {}});
    events_.push_back({EventKind::Stay, p.a, p.b, {}, {}});
  }
  prev_.swap(cur_);
  prevKeys_.swap(curKeys_);
}

void PhysicsWorld::Deliver() {
  delivering_ = true;
  // By index: nothing below adds events, but a callback may load a scene and free what they name.
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    EventKind kind = e.kind;
    Vec2 rel = e.relativeVelocity;
    Vec2 point = e.point;
    Ref<Collider2D> a = e.a, b = e.b;
    for (int side = 0; side < 2; ++side) {
      Collider2D* self = side == 0 ? a.get() : b.get();
      Collider2D* other = side == 0 ? b.get() : a.get();
      if (!self || !other || Excluded(self) || Excluded(other)) break;
      // A collider switched off by an earlier callback of this step hears and is heard no more;
      // exits still reach the one that stayed.
      if (kind != EventKind::Exit && (!self->isActiveAndEnabled() || !other->isActiveAndEnabled())) break;
      DeliverTo(kind, self, other, side == 0 ? rel : Vec2{} - rel, point);
    }
  }
  events_.clear();
  delivering_ = false;
}

void PhysicsWorld::DeliverTo(EventKind kind, Collider2D* self, Collider2D* other, Vec2 relativeVelocity,
                             Vec2 point) {
  Ref<GameObject> obj(self->gameObject());
  Ref<Collider2D> selfRef(self), otherRef(other);
  Collision2D col;
  if (kind == EventKind::Collision) {
    col.collider = other;
    col.otherCollider = self;
    col.rigidbody = other->link_ ? other->link_->rb : nullptr;
    col.relativeVelocity = relativeVelocity;
    col.point = point;
  }
  // Re-read everything per component: a callback may add components, deactivate or free the object.
  for (size_t k = 0;; ++k) {
    GameObject* o = obj.get();
    if (!o || !selfRef || !otherRef || !o->activeInHierarchy()) return;
    const auto& comps = o->components();
    if (k >= comps.size()) return;
    Component* c = comps[k].get();
    if (!c->enabled()) continue;
    switch (kind) {
      case EventKind::Collision:
        c->OnCollisionEnter2D(col);
        break;
      case EventKind::Enter:
        c->OnTriggerEnter2D(other);
        break;
      case EventKind::Stay:
        c->OnTriggerStay2D(other);
        break;
      case EventKind::Exit:
        c->OnTriggerExit2D(other);
        break;
    }
  }
}

void PhysicsWorld::OnObjectDestroyed(GameObject* obj) {
  auto it = byObject_.find(obj);
  if (it == byObject_.end()) return;
  // Normally empty by now: the components left in OnDisable.
  PhysicsBody* link = it->second;
  std::vector<Collider2D*> colliders = link->colliders;
  for (auto* c : colliders) DetachCollider(c);
  if (link->rb) DetachBody(link->rb);
}

void PhysicsWorld::OnSceneUnload() {
  prev_.clear();
  prevKeys_.clear();
  collisions_.clear();
  if (!delivering_) events_.clear();
}

// --- queries -------------------------------------------------------------------------------------

Collider2D* PhysicsWorld::OverlapPoint(Vec2 world) {
  SyncTransforms();
  b2Vec2 p(world.x, world.y);
  b2AABB box;
  box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
  Collider2D* best = nullptr;
  float bestZ = std::numeric_limits<float>::infinity();
  Query(*world_, box, [&](b2Fixture* f) {
    if (!f->TestPoint(p)) return true;
    Collider2D* c = ColliderOf(f);
    float z = c->transform().position().z;
    if (!best || z < bestZ || (z == bestZ && c->id_ > best->id_)) {
      best = c;
      bestZ = z;
    }
    return true;
  });
  return best;
}

void PhysicsWorld::OverlapCircleAll(Vec2 center, float radius, std::vector<Collider2D*>& out) {
  out.clear();
  if (!(radius > 0)) return;
  SyncTransforms();
  b2CircleShape circle;
  circle.m_radius = radius;
  b2Transform xf;
  xf.Set(b2Vec2(center.x, center.y), 0);
  b2AABB box;
  circle.ComputeAABB(&box, xf, 0);
  Query(*world_, box, [&](b2Fixture* f) {
    if (b2TestOverlap(&circle, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())) {
      Collider2D* c = ColliderOf(f);
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return true;
  });
  // The tree's order depends on its history; the game gets a stable one.
  std::sort(out.begin(), out.end(),
            [](const Collider2D* a, const Collider2D* b) { return a->id() < b->id(); });
}

std::vector<Collider2D*> PhysicsWorld::OverlapCircleAll(Vec2 center, float radius) {
  std::vector<Collider2D*> out;
  OverlapCircleAll(center, radius, out);
  return out;
}

}  // namespace eng

namespace eng {

bool PhysicsWorld::Live() const {
  if (!world_) return false;
  for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() != b2_staticBody && b->IsAwake() && b->IsEnabled()) return true;
  return false;
}

}  // namespace eng
