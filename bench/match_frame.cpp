// A frame of the match scene "CarromOffline" during a full-power break (physics and every game
// component, no drawing) against a bare Box2D world holding a copy of the scene's bodies and
// fixtures, sensors included, stepped alike: one physics step per frame. Prints
// "match_frame ratio <scene / bare>". Then the cost of drawing one 1080 x 1920 frame of the match
// offscreen, against the 60 Hz frame budget: "match_draw ratio <draw / 16.7 ms>".
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "mechanics/OfflineStriker.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/OffscreenTarget.h"
#include "sim/BoardTunables.h"

namespace {

constexpr int kBreakSteps = 200;  // four seconds of the break: from the shot until most has settled
constexpr float kStep = eng::Engine::kFixedStep;

std::string PrefsPath() {
  return (std::filesystem::temp_directory_path() /
          ("kelvara_bench_match_" + std::to_string(::getpid()) + ".db"))
      .string();
}

std::unique_ptr<kel::Game> OpenMatch(int w = 540, int h = 960) {
  kel::Options o;
  o.headless = true;
  o.scene = "CarromOffline";
  o.seed = 1;
  o.prefsPath = PrefsPath();
  o.width = w;
  o.height = h;
  auto game = std::make_unique<kel::Game>(o);
  std::string error;
  if (!game->Start(&error)) {
    std::fprintf(stderr, "cannot open the match: %s\n", error.c_str());
    std::exit(1);
  }
  game->Frame(kStep);
  return game;
}

eng::Vec2 BreakVelocity(kel::Game& game) {
  auto* striker = game.engine().FindNamed("playerStriker");
  float power = striker->GetComponent<kel::OfflineStriker>()->shootingPowerY * kel::OfflineStriker::kMaxPull;
  return eng::Vec2{-0.1f, 1}.Normalized() * power;
}

// The break as a release starts it.
void Shoot(kel::Game& game) {
  auto* striker = game.engine().FindNamed("playerStriker");
  striker->transform.SetPosition({0.17f, -kel::board::kBaselineY, 0});
  striker->GetComponent<eng::CircleCollider2D>()->SetTrigger(false);
  auto* rb = striker->GetComponent<eng::Rigidbody2D>();
  rb->SetVelocity(BreakVelocity(game));
  rb->WakeUp();
}

// A bare world with a copy of every body and fixture of the scene's world, as they are now.
class BareCopy {
 public:
  explicit BareCopy(kel::Game& game) : w_(b2Vec2(0, 0)) {
    auto* physics = game.engine().Get<eng::PhysicsWorld>();
    physics->SyncTransforms();
    for (b2Body* src = physics->world().GetBodyList(); src; src = src->GetNext()) {
      b2BodyDef bd;
      bd.type = src->GetType();
      bd.position = src->GetPosition();
      bd.angle = src->GetAngle();
      bd.linearVelocity = src->GetLinearVelocity();
      bd.linearDamping = src->GetLinearDamping();
      bd.angularDamping = src->GetAngularDamping();
      bd.bullet = src->IsBullet();
      bd.fixedRotation = src->IsFixedRotation();
      bd.awake = src->IsAwake();
      bd.enabled = src->IsEnabled();
      bd.gravityScale = src->GetGravityScale();
      b2Body* dst = w_.CreateBody(&bd);
      for (b2Fixture* f = src->GetFixtureList(); f; f = f->GetNext()) {
        b2FixtureDef fd;
        fd.shape = f->GetShape();
        fd.density = f->GetDensity();
        fd.friction = f->GetFriction();
        fd.restitution = f->GetRestitution();
        fd.isSensor = f->IsSensor();
        fd.filter = f->GetFilterData();
        dst->CreateFixture(&fd);
      }
      if (bd.type == b2_dynamicBody) {
        b2MassData md;
        src->GetMassData(&md);
        dst->SetMassData(&md);
      }
    }
  }
  void Step() {
    w_.Step(kStep, eng::PhysicsWorld::kVelocityIterations, eng::PhysicsWorld::kPositionIterations);
  }

 private:
  b2World w_;
};

// Seconds per step over one break, in the scene and in its bare copy made at the moment of the shot.
struct BreakTimes {
  double scene, bare;
};
BreakTimes TimeOneBreak() {
  auto game = OpenMatch();
  Shoot(*game);
  BareCopy bare(*game);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kBreakSteps; ++i) game->Frame(kStep);
  auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < kBreakSteps; ++i) bare.Step();
  auto t2 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count() / kBreakSteps,
          std::chrono::duration<double>(t2 - t1).count() / kBreakSteps};
}

void BM_MatchBreakFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto game = OpenMatch();
    Shoot(*game);
    state.ResumeTiming();
    for (int i = 0; i < kBreakSteps; ++i) game->Frame(kStep);
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBreakSteps);
}
BENCHMARK(BM_MatchBreakFrame)->Unit(benchmark::kMillisecond);

void BM_MatchDraw(benchmark::State& state) {
  auto game = OpenMatch(1080, 1920);
  eng::OffscreenTarget target(1080, 1920);
  for (auto _ : state) game->Render(target.graphics());
}
BENCHMARK(BM_MatchDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Best of several breaks for each side, so that a noisy moment does not land on one side only.
  double sceneBest = 1e9, bareBest = 1e9;
  for (int r = 0; r < 7; ++r) {
    BreakTimes t = TimeOneBreak();
    sceneBest = std::min(sceneBest, t.scene);
    bareBest = std::min(bareBest, t.bare);
  }
  std::printf("match frame %.2f us, bare Box2D step %.2f us\n", sceneBest * 1e6, bareBest * 1e6);
  std::printf("match_frame ratio %.3f\n", sceneBest / bareBest);

  auto game = OpenMatch(1080, 1920);
  eng::OffscreenTarget target(1080, 1920);
  if (!target.ok()) {
    std::fprintf(stderr, "no offscreen target: %s\n", target.error().c_str());
    return 1;
  }
  constexpr int kDraws = 20;
  double drawBest = 1e9;
  for (int r = 0; r < 3; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kDraws; ++i) game->Render(target.graphics());
    drawBest = std::min(
        drawBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kDraws);
  }
  std::printf("match draw %.2f ms per 1080 x 1920 frame\n", drawBest * 1e3);
  std::printf("match_draw ratio %.3f\n", drawBest / (1.0 / 60));
  std::filesystem::remove(PrefsPath());
  return 0;
}
