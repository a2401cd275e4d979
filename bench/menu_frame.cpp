// The cost of drawing one 1080 x 1920 frame of the menu's home screen offscreen (a guest profile, the
// screens settled, no panel open) against the 120 Hz frame budget: "menu_draw ratio <draw / 8.33 ms>".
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
#include "platform/render/OffscreenTarget.h"

namespace {

constexpr float kStep = eng::Engine::kFixedStep;

std::string PrefsPath() {
  return (std::filesystem::temp_directory_path() /
          ("kelvara_bench_menu_" + std::to_string(::getpid()) + ".db"))
      .string();
}

// The home screen as a first run reaches it: the login panel, then "play as a guest".
std::unique_ptr<kel::Game> OpenHome() {
  std::filesystem::remove(PrefsPath());
  kel::Options o;
  o.headless = true;
  o.seed = 1;
  o.prefsPath = PrefsPath();
  o.width = 1080;
  o.height = 1920;
  auto game = std::make_unique<kel::Game>(o);
  std::string error;
  if (!game->Start(&error)) {
    std::fprintf(stderr, "cannot open the menu: %s\n", error.c_str());
    std::exit(1);
  }
  for (int i = 0; i < 30; ++i) game->Frame(kStep);
  if (!game->Tap("PlayAsGuest", &error)) {
    std::fprintf(stderr, "cannot reach the home screen: %s\n", error.c_str());
    std::exit(1);
  }
  for (int i = 0; i < 60; ++i) game->Frame(kStep);
  return game;
}

void BM_MenuDraw(benchmark::State& state) {
  auto game = OpenHome();
  eng::OffscreenTarget target(1080, 1920);
  for (auto _ : state) game->Render(target.graphics());
}
BENCHMARK(BM_MenuDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto game = OpenHome();
  if (!bench_draw::PrintDrawFigure(*game, "menu", "of the home screen")) return 1;
  game.reset();
  std::filesystem::remove(PrefsPath());
  return 0;
}
