// A frame of the match scene "CarromOffline" during a full-power break (the board's step and every
// game component, no drawing) against a bare copy of the scene's board (a BoardSim of the same
// state) stepped alike: one physics step per frame. Prints "match_frame ratio <scene / bare>". Then the cost
// of drawing one 1080 x 1920 frame of the match offscreen in the middle of the break (pieces scattering, no
// panel open), against the 120 Hz frame budget: "match_draw ratio <draw / 8.33 ms>". And the same frame
// under a full-screen panel, settled, against the 60 Hz budget: the quit dialog ("match_quit_dialog_draw
// ratio <draw / 16.7 ms>") and the game-over curtain with its cards ("match_game_over_draw ratio ...").
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "DrawTiming.h"
#include "app/Game.h"
#include "match/OfflineGameManager.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStriker.h"
#include "platform/render/OffscreenTarget.h"
#include "sim/BoardTunables.h"

namespace {

constexpr int kBreakSteps = 200;  // four seconds of the break: from the shot until most has settled
constexpr float kStep = eng::Engine::kFixedStep;
constexpr int kMidShotSteps = 20;  // 0.4 s after the release: the pack is breaking up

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
  auto* body = striker->GetComponent<kel::BoardBody>();
  body->SetPosition({0.17f, -kel::board::kBaselineY, 0});
  body->Shoot(BreakVelocity(game));
}

// The scene's board on its own, as it is now.
kel::sim::BoardSim BareCopy(kel::Game& game) {
  return kel::sim::BoardSim(kel::BoardView::Of(game.engine())->sim);
}

// Seconds per step over one break, in the scene and in its bare copy made at the moment of the shot.
struct BreakTimes {
  double scene, bare;
};
BreakTimes TimeOneBreak() {
  auto game = OpenMatch();
  Shoot(*game);
  kel::sim::BoardSim bare = BareCopy(*game);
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

// The match at 1080 x 1920 caught in the middle of the break.
std::unique_ptr<kel::Game> OpenMidShot() {
  auto game = OpenMatch(1080, 1920);
  Shoot(*game);
  for (int i = 0; i < kMidShotSteps; ++i) game->Frame(kStep);
  return game;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// The quit dialog opened by its pause button, its pop-in over.
std::unique_ptr<kel::Game> OpenQuitDialog() {
  auto game = OpenMidShot();
  std::string why;
  if (!game->Tap("OnQuitClicked", &why)) Fail("cannot open the quit dialog: " + why);
  for (int i = 0; i < 60; ++i) game->Frame(kStep);
  return game;
}

// The match won by the bottom player: the curtain down, the cards in their places, the confetti falling.
std::unique_ptr<kel::Game> OpenGameOver() {
  auto game = OpenMidShot();
  auto* holder = game->engine().FindNamed("OfflineGameManager");
  auto* gm = holder ? holder->GetComponent<kel::OfflineGameManager>() : nullptr;
  if (!gm) Fail("the match has no OfflineGameManager");
  gm->GameOver(gm->player);
  for (int i = 0; i < 240; ++i) game->Frame(kStep);
  if (!gm->gameOverPanel || !gm->gameOverPanel->activeInHierarchy()) Fail("the game-over panel did not open");
  return game;
}

void BM_MatchDraw(benchmark::State& state) {
  auto game = OpenMidShot();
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

  auto game = OpenMidShot();
  if (!bench_draw::PrintDrawFigure(*game, "match", "mid-shot")) return 1;
  game = OpenQuitDialog();
  if (!bench_draw::PrintDrawFigure(*game, "match_quit_dialog", "with the quit dialog open",
                                   bench_draw::kPanelBudget))
    return 1;
  game = OpenGameOver();
  if (!bench_draw::PrintDrawFigure(*game, "match_game_over", "with the game-over panel open",
                                   bench_draw::kPanelBudget))
    return 1;
  game.reset();
  std::filesystem::remove(PrefsPath());
  return 0;
}
