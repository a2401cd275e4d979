// One physics step of a board's worth of moving pieces, through the engine (components, transform
// sync, contact reports) against a bare Box2D world holding the same bodies and fixtures, sensors
// included. Prints "engine_frame ratio <engine / bare>".
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

using namespace eng;

namespace {

constexpr int kPieces = 20;
constexpr float kRadius = 0.11f;
constexpr float kHalf = 2.55f;  // playing surface half-width
constexpr float kWall = 0.5f;   // cushion thickness
constexpr float kPocket = 0.153f;
// The pocket circle just touches the inner faces of both cushions at its corner: 2.397 + 0.153 =
// 2.55, which is kHalf. Changing any one of the three moves the pockets into the walls or away
// from them.
constexpr float kPocketAt = 2.397f;
constexpr float kDamping = 1.2f;
constexpr float kFriction = 0.4f;
constexpr float kBounce = 0.6f;
constexpr int kKickEvery = 25;  // steps; keeps every piece moving and awake

// Lays the pieces out in rows of five, 0.6 apart, well over the 0.22 diameter, so none overlap at
// the start. The integer division picks the row: piece 7 is column 2, row 1, at (0, -0.3).
Vec2 PieceStart(int i) {
  return {-1.2f + 0.6f * static_cast<float>(i % 5), -0.9f + 0.6f * static_cast<float>(i / 5)};
}

// The speed is 4 for every piece and round; only the angle changes. It depends on nothing but the
// arguments, so both scenes get identical kicks.
Vec2 Kick(int i, int round) {
  float a = 2.39996f * static_cast<float>(i) + 0.7f * static_cast<float>(round);
  return {4.f * std::cos(a), 4.f * std::sin(a)};
}

struct WallBox {
  Vec2 pos, size;
};
// Positions are centres and sizes are full extents. Each centre sits half a thickness beyond kHalf
// (2.55 + 0.25 = 2.8), which puts the inner face at 2.55. The first two walls are 6.1 long, not
// 5.1, so they also close the corners.
const WallBox kWalls[4] = {
    {{0, kHalf + kWall / 2}, {2 * kHalf + 2 * kWall, kWall}},
    {{0, -kHalf - kWall / 2}, {2 * kHalf + 2 * kWall, kWall}},
    {{kHalf + kWall / 2, 0}, {kWall, 2 * kHalf}},
    {{-kHalf - kWall / 2, 0}, {kWall, 2 * kHalf}},
};

class EngineScene {
 public:
  EngineScene() {
    e_.AddSubsystem<PhysicsWorld>();
    for (auto& w : kWalls) {
      GameObject* o = e_.CreateObject("wall");
      o->transform.localPosition = {w.pos.x, w.pos.y, 0};
      auto* c = o->AddComponent<BoxCollider2D>(w.size);
      c->SetFriction(kFriction);
      c->SetBounciness(kBounce);
    }
    for (int i = 0; i < 4; ++i) {
      GameObject* o = e_.CreateObject("pocket");
      // Bit 0 of i picks the side in x and bit 1 the side in y, so i = 1 gives (+, -) and i = 2
      // gives (-, +).
      o->transform.localPosition = {(i & 1) ? kPocketAt : -kPocketAt, (i & 2) ? kPocketAt : -kPocketAt, 0};
      o->AddComponent<CircleCollider2D>(kPocket)->SetTrigger(true);
    }
    for (int i = 0; i < kPieces; ++i) {
      GameObject* o = e_.CreateObject("piece");
      Vec2 p = PieceStart(i);
      o->transform.localPosition = {p.x, p.y, 0};
      auto* rb = o->AddComponent<Rigidbody2D>();
      rb->SetLinearDrag(kDamping);
      rb->SetAngularDrag(kDamping);
      rb->SetBullet(true);
      auto* c = o->AddComponent<CircleCollider2D>(kRadius);
      c->SetFriction(kFriction);
      c->SetBounciness(kBounce);
      bodies_.push_back(rb);
    }
  }
  void Step() {
    // Kicks fall on steps 0, 25, 50 and so on, before the physics advances. The quotient numbers
    // the round, so step 50 uses round 2.
    if (steps_ % kKickEvery == 0)
      for (int i = 0; i < kPieces; ++i)
        bodies_[static_cast<size_t>(i)]->SetVelocity(Kick(i, steps_ / kKickEvery));
    ++steps_;
    e_.Frame(Engine::kFixedStep);
  }

 private:
  Engine e_;
  std::vector<Rigidbody2D*> bodies_;
  int steps_ = 0;
};

class BareScene {
 public:
  BareScene() : w_(b2Vec2(0, 0)) {
    for (auto& w : kWalls) {
      b2BodyDef bd;
      bd.position.Set(w.pos.x, w.pos.y);
      b2PolygonShape box;
      // SetAsBox takes half extents, hence the halving of the full sizes in kWalls. CreateFixture
      // clones the shape, so a local one is enough.
      box.SetAsBox(w.size.x / 2, w.size.y / 2);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1;
      fd.friction = kFriction;
      fd.restitution = kBounce;
      w_.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (int i = 0; i < 4; ++i) {
      b2BodyDef bd;
      bd.position.Set((i & 1) ? kPocketAt : -kPocketAt, (i & 2) ? kPocketAt : -kPocketAt);
      b2CircleShape circle;
      circle.m_radius = kPocket;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1;
      fd.isSensor = true;
      w_.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (int i = 0; i < kPieces; ++i) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      Vec2 p = PieceStart(i);
      bd.position.Set(p.x, p.y);
      bd.linearDamping = kDamping;
      bd.angularDamping = kDamping;
      bd.bullet = true;
      b2Body* b = w_.CreateBody(&bd);
      b2CircleShape circle;
      circle.m_radius = kRadius;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1;
      fd.friction = kFriction;
      fd.restitution = kBounce;
      b->CreateFixture(&fd);
      // The same unit mass the engine's bodies get.
      b2MassData md;
      b->GetMassData(&md);
      // The inertia must be scaled while md.mass still holds the old mass. With radius 0.11 and
      // density 1 that mass is about 0.038, and the inertia becomes 0.5 * 0.11² = 0.00605 for unit
      // mass. Setting the mass first would make the factor 1 and leave the inertia far too small.
      md.I *= 1.f / md.mass;
      md.mass = 1;
      b->SetMassData(&md);
      bodies_.push_back(b);
    }
  }
  void Step() {
    if (steps_ % kKickEvery == 0)
      for (int i = 0; i < kPieces; ++i) {
        Vec2 v = Kick(i, steps_ / kKickEvery);
        bodies_[static_cast<size_t>(i)]->SetLinearVelocity(b2Vec2(v.x, v.y));
      }
    ++steps_;
    // The step length and solver iteration counts come from the engine's own constants, so a
    // change there carries over to this side as well.
    w_.Step(Engine::kFixedStep, PhysicsWorld::kVelocityIterations, PhysicsWorld::kPositionIterations);
  }

 private:
  b2World w_;
  // Borrowed pointers: the world owns the bodies, and they stay valid as long as w_ does.
  std::vector<b2Body*> bodies_;
  int steps_ = 0;
};

void BM_EngineFixedStep(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.Step();
}
BENCHMARK(BM_EngineFixedStep);

void BM_BareBox2DStep(benchmark::State& state) {
  BareScene scene;
  for (auto _ : state) scene.Step();
}
BENCHMARK(BM_BareBox2DStep);

// Mean wall time per step. The scene carries on from where the previous call left it, and steps
// must be above zero because it is the divisor.
template <class Scene>
double SecondsPerStep(Scene& scene, int steps) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) scene.Step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / steps;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The figure: both paths timed alternately over the same number of steps, best round of each,
  // so that a noisy moment of the machine does not land on one side only.
  EngineScene engineScene;
  BareScene bareScene;
  // A multiple of kKickEvery, so each timed round starts on a kick and contains exactly 80 of
  // them. Both scenes therefore run the same step numbers and kicks in a given round.
  constexpr int kSteps = 2000;
  constexpr int kRounds = 7;
  double engineBest = 1e9, bareBest = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    engineBest = std::min(engineBest, SecondsPerStep(engineScene, kSteps));
    bareBest = std::min(bareBest, SecondsPerStep(bareScene, kSteps));
  }
  std::printf("engine step %.2f us, bare Box2D step %.2f us\n", engineBest * 1e6, bareBest * 1e6);
  std::printf("engine_frame ratio %.3f\n", engineBest / bareBest);
  return 0;
}
