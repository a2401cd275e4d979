// Start-up to the first frame of the menu and of the match, each in a fresh process as a player's
// start is: the launch of the binary (timed as `kelvara --help`, which loads it and runs its static
// set-up) plus the game's own start (settings, subsystems, the first scene built) and its first frame
// run and drawn at 540 x 960 offscreen. The pictures cached on disk are warmed by a first start, then
// the best of a few is kept. Prints "startup_menu ratio <ms / 150 ms>" and "startup_match ratio ...".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Game.h"
#include "platform/render/OffscreenTarget.h"

extern char** environ;

namespace {

constexpr double kBudgetMs = 150;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::filesystem::path g_dir;

// The game's start and first frame in a forked child; the child writes its figure down a pipe.
double TimeGameStart(const std::string& scene) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The game's log still goes out, as in a player's start, but not over the figures.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2);
    auto t0 = Clock::now();
    kel::Options o;
    o.headless = true;
    o.scene = scene;
    o.seed = 1;
    o.prefsPath = (g_dir / "prefs.db").string();
    double ms = -1;
    {
      kel::Game game(o);
      std::string error;
      if (game.Start(&error)) {
        game.Frame(eng::Engine::kFixedStep);
        eng::OffscreenTarget target(o.width, o.height);
        game.Render(target.graphics());
        ms = Ms(Clock::now() - t0);
      } else {
        std::fprintf(stdout, "cannot start %s: %s\n", scene.c_str(), error.c_str());
      }
      if (write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  double ms = -1;
  if (read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (ms < 0) {
    std::fprintf(stderr, "the start of %s failed\n", scene.c_str());
    std::exit(1);
  }
  return ms;
}

// Loading the binary: `kelvara --help` next to this benchmark.
double TimeLaunch(const std::string& exe) {
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--help"), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", exe.c_str());
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = Ms(Clock::now() - t0);
  posix_spawn_file_actions_destroy(&fa);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  g_dir = fs::temp_directory_path() / ("kelvara_bench_startup_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  // Its own cache folder, warmed below like a player's after the first start.
  setenv("KELVARA_CACHE_DIR", (g_dir / "cache").string().c_str(), 1);
  std::string exe = (fs::path(argv[0]).parent_path() / "kelvara").string();
  (void)argc;

  double launch = 1e9, menu = 1e9, match = 1e9;
  double coldMenu = TimeGameStart("menu"), coldMatch = TimeGameStart("CarromOffline");
  for (int r = 0; r < kRounds; ++r) {
    launch = std::min(launch, TimeLaunch(exe));
    menu = std::min(menu, TimeGameStart("menu"));
    match = std::min(match, TimeGameStart("CarromOffline"));
  }
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  std::printf("launch (kelvara --help) %.1f ms\n", launch);
  std::printf("first start, cold cache: menu %.1f ms, match %.1f ms (game only)\n", coldMenu, coldMatch);
  std::printf("start-up to the first frame: menu %.1f ms, match %.1f ms, budget %.0f ms\n", launch + menu,
              launch + match, kBudgetMs);
  std::printf("startup_menu ratio %.3f\n", (launch + menu) / kBudgetMs);
  std::printf("startup_match ratio %.3f\n", (launch + match) / kBudgetMs);
  return 0;
}
