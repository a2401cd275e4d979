// CPU use of the real window loop on the idle menu (nothing animating), on SDL's offscreen video
// driver, beside a loop that only clears and presents the same window at the display's rate.
// Prints "idle_menu cpu <cores>" for each size and "idle_menu ratio <cores / 0.05>": at most 1
// means the idle menu costs at most 5% of one core.
#include <SDL.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Game.h"
#include "app/WindowLoop.h"

namespace {

constexpr double kSettle = 6.0;   // the menu's opening animations run out
constexpr double kMeasure = 4.0;  // then the idle stretch we measure

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

double Wall() { return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency()); }

// Cores used by the menu's window loop once it has settled.
double IdleMenu(int w, int h, const std::string& prefs) {
  kel::Options o;
  o.width = w;
  o.height = h;
  o.prefsPath = prefs;
  o.seed = 1;
  kel::Game game(o);
  std::string error;
  if (!game.Start(&error)) {
    std::fprintf(stderr, "idle_menu: %s\n", error.c_str());
    std::exit(1);
  }
  // The window opens and the menu settles, then the idle stretch is measured.
  double c0 = -1, t0 = 0;
  kel::WindowLoopOptions loop;
  loop.stopAfterSeconds = kSettle + kMeasure;
  loop.afterFrame = [&](double s) {
    if (c0 < 0 && s >= kSettle) c0 = CpuSeconds(), t0 = Wall();
  };
  kel::RunWindow(game, loop);
  return (CpuSeconds() - c0) / (Wall() - t0);
}

// Cores used by a window that clears and presents every 16 ms.
double ClearOnly(int w, int h) {
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_Window* window = SDL_CreateWindow("clear", 0, 0, w, h, 0);
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  double c0 = CpuSeconds(), t0 = Wall();
  while (Wall() - t0 < kMeasure) {
    double f0 = Wall();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    SDL_SetRenderDrawColor(r, 20, 30, 40, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    SDL_Delay(Uint32(std::max(0.0, 16 - (Wall() - f0) * 1000)));
  }
  double cores = (CpuSeconds() - c0) / (Wall() - t0);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return cores;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  auto dir = std::filesystem::temp_directory_path() / ("kelvara-idle-menu-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  double worst = 0;
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
    double menu = IdleMenu(w, h, (dir / ("prefs-" + std::to_string(w) + ".db")).string());
    double clear = ClearOnly(w, h);
    std::printf("idle menu %dx%d: %.4f cores, a loop that only clears %.4f cores (%.2fx)\n", w, h, menu, clear,
                clear > 0 ? menu / clear : 0.0);
    worst = std::max(worst, menu);
  }
  std::filesystem::remove_all(dir);
  std::printf("idle_menu ratio %.3f\n", worst / 0.05);
  return 0;
}
