// The board simulation against a bare Box2D world holding the same bodies and fixtures (cushions
// included, with the board's materials and the same step settings):
//   copy      a mid-game board (the break played to rest) copied, against building the bare world
//             from the same poses: "board_sim_copy ratio <copy / bare build>";
//   shot      the full-power break from the shot to rest, against the bare world built at the shot
//             and stepped as many steps, with nothing but b2World::Step and a read of every body:
//             "board_sim_shot ratio <BoardSim / bare>";
// and how many shots one core plays through, each a copy of the mid-game board and a full-power
// shot on it to rest, as a computer opponent tries them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BareBoard.h"
#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"

namespace {

using namespace kel::sim;
namespace kb = kel::board;
using bench_board::BareWorld;

constexpr float kFullPower = kb::kShootingPower * 1.5f;
const int kBottom = static_cast<int>(kel::TournamentLayout().size());  // the bottom striker's id

Shot BreakShot() { return {kBottom, 0.23f, Vec2{-0.23f, kb::kBaselineY}.Normalized() * kFullPower}; }
// The reply from the top baseline, at full power into the spread pieces.
Shot ReplyShot() { return {kBottom + 1, -0.4f, Vec2{0.3f, -1}.Normalized() * kFullPower}; }

const BoardSim& MidGame() {
  static const BoardSim board = [] {
    BoardSim b(BreakLayout());
    b.Shoot(BreakShot());
    b.StepUntilRest();
    return b;
  }();
  return board;
}

// The break's start: the layout with the striker placed and moving, as Shoot leaves it.
BoardSim BreakAtTheShot() {
  BoardSim b(BreakLayout());
  b.Shoot(BreakShot());
  return b;
}

int BreakSteps() {
  static const int steps = [] {
    BoardSim b = BreakAtTheShot();
    return b.StepUntilRest();
  }();
  return steps;
}

template <class F>
double Seconds(int reps, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

double CopyOnce() {
  return Seconds(200, [] {
    BoardSim copy(MidGame());
    benchmark::DoNotOptimize(copy.body(0).pos);
  });
}
double BareBuildOnce() {
  return Seconds(200, [] {
    BareWorld w(MidGame());
    benchmark::DoNotOptimize(w.first());
  });
}

const Snapshot& BreakStart() {
  static const Snapshot s = BoardSim(BreakLayout()).TakeSnapshot();
  return s;
}

double ShotOnce() {
  static BoardSim board(BreakLayout());
  double total = 0;
  for (int i = 0; i < 20; ++i) {
    board.Restore(BreakStart());
    total += Seconds(1, [] {
      board.Shoot(BreakShot());
      board.StepUntilRest();
    });
  }
  return total / 20;
}
double BareShotOnce() {
  const BoardSim start = BreakAtTheShot();
  const int steps = BreakSteps();
  return Seconds(20, [&] {
    BareWorld w(start);
    for (int i = 0; i < steps; ++i) w.Step();
    benchmark::DoNotOptimize(w.first());
  });
}

double CopyAndShotOnce() {
  return Seconds(20, [] {
    BoardSim copy(MidGame());
    copy.Shoot(ReplyShot());
    copy.StepUntilRest();
    benchmark::DoNotOptimize(copy.body(0).pos);
  });
}

void BM_CopyMidGameBoard(benchmark::State& state) {
  const BoardSim& board = MidGame();
  for (auto _ : state) {
    BoardSim copy(board);
    benchmark::DoNotOptimize(copy.body(0).pos);
  }
}
BENCHMARK(BM_CopyMidGameBoard)->Unit(benchmark::kMicrosecond);

void BM_BareWorldBuild(benchmark::State& state) {
  const BoardSim& board = MidGame();
  for (auto _ : state) {
    BareWorld w(board);
    benchmark::DoNotOptimize(w.first());
  }
}
BENCHMARK(BM_BareWorldBuild)->Unit(benchmark::kMicrosecond);

void BM_BreakToRest(benchmark::State& state) {
  BoardSim board(BreakLayout());
  const Snapshot start = board.TakeSnapshot();
  for (auto _ : state) {
    state.PauseTiming();
    board.Restore(start);
    state.ResumeTiming();
    board.Shoot(BreakShot());
    board.StepUntilRest();
  }
  state.SetItemsProcessed(state.iterations() * BreakSteps());
}
BENCHMARK(BM_BreakToRest)->Unit(benchmark::kMillisecond);

void BM_BareBreakSteps(benchmark::State& state) {
  const BoardSim start = BreakAtTheShot();
  const int steps = BreakSteps();
  for (auto _ : state) {
    BareWorld w(start);
    for (int i = 0; i < steps; ++i) w.Step();
    benchmark::DoNotOptimize(w.first());
  }
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_BareBreakSteps)->Unit(benchmark::kMillisecond);

void BM_CopyAndShotToRest(benchmark::State& state) {
  const BoardSim& board = MidGame();
  for (auto _ : state) {
    BoardSim copy(board);
    copy.Shoot(ReplyShot());
    copy.StepUntilRest();
    benchmark::DoNotOptimize(copy.body(0).pos);
  }
}
BENCHMARK(BM_CopyAndShotToRest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The figures: each side and its anchor timed alternately, best round of each, so that a noisy
  // moment of the machine does not land on one side only.
  constexpr int kRounds = 7;
  double copyBest = 1e9, buildBest = 1e9, shotBest = 1e9, bareBest = 1e9, playBest = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    copyBest = std::min(copyBest, CopyOnce());
    buildBest = std::min(buildBest, BareBuildOnce());
    shotBest = std::min(shotBest, ShotOnce());
    bareBest = std::min(bareBest, BareShotOnce());
    playBest = std::min(playBest, CopyAndShotOnce());
  }
  std::printf("board copy %.2f us, bare Box2D world build %.2f us\n", copyBest * 1e6, buildBest * 1e6);
  std::printf("board_sim_copy ratio %.3f\n", copyBest / buildBest);
  std::printf("break to rest %.3f ms (%d steps), bare Box2D %d steps %.3f ms\n", shotBest * 1e3, BreakSteps(),
              BreakSteps(), bareBest * 1e3);
  std::printf("board_sim_shot ratio %.3f\n", shotBest / bareBest);
  std::printf("copy and full-power shot to rest %.3f ms: %.0f shots a second on one core\n", playBest * 1e3,
              1 / playBest);
  return 0;
}
