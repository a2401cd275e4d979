/*
 * Runs the game in an SDL window, from opening it to closing it. A pass hands the waiting events
 * to the input, advances the game by the step the pacer gives, renders into a fingerprint, and
 * draws for real only if that fingerprint changed or an event came. The pacer then hears whether
 * anything changed or is busy; once it is idle, the next pass begins with a wait. A worker's
 * answer ends that wait through an SDL event pushed by the CallQueue hook. The inner block makes
 * sure the graphics object is gone before its renderer is destroyed.
 */
#include "app/WindowLoop.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "app/FramePacer.h"
#include "app/Game.h"
#include "platform/engine/CallQueue.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/net/RoomClient.h"
#include "platform/render/Screen.h"
#include "platform/render/SdlGraphics.h"

namespace kel {

namespace {

// Uint32(-1) is what SDL_RegisterEvents returns when it has no number left, so the same value
// stands for "no wake event".
Uint32 g_wakeEvent = Uint32(-1);

// SDL allows pushing an event from another thread and copies it into the queue, so a local
// variable is enough.
void PushWake() {
  SDL_Event ev{};
  ev.type = g_wakeEvent;
  SDL_PushEvent(&ev);
}

// Waits up to `ms` for an event; true with it in *ev.
bool WaitForEvent(SDL_Event* ev, int ms, bool driverWaits) {
  if (driverWaits) return SDL_WaitEventTimeout(ev, ms) == 1;
  // Polls before looking at the clock, so a wait of 0 ms still picks up an event already queued.
  // Sleeps last 8 ms at most: 20 ms without an event become about 8, 8 and 4.
  const Uint64 end = SDL_GetTicks64() + Uint64(ms);
  for (;;) {
    if (SDL_PollEvent(ev)) return true;
    Uint64 now = SDL_GetTicks64();
    if (now >= end) return false;
    SDL_Delay(Uint32(std::min<Uint64>(end - now, 8)));
  }
}

}  // namespace

int RunWindow(Game& game, const WindowLoopOptions& loop) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    eng::Log::Error("cannot open a window: ", SDL_GetError());
    return 1;
  }
  // SDL reads this hint when a texture is created, so it has to be set before any texture is made.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* window = SDL_CreateWindow("Kelvara", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        game.options().width, game.options().height, SDL_WINDOW_RESIZABLE);
  if (!window) {
    eng::Log::Error("cannot open a window: ", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 1;
  }
  SDL_SetWindowMinimumSize(window, 270, 480);
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    eng::Log::Error("cannot draw in the window: ", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 1;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  eng::Log::Info("window renderer: ", info.name, vsync ? " (vsync)" : "");
  SDL_StartTextInput();

  {
    eng::SdlGraphics graphics(renderer);
    auto* input = game.engine().Get<eng::Input>();
    auto* room = game.engine().Get<eng::net::RoomClient>();
    // Drivers that cannot block for events make SDL poll every millisecond: wait in slices there.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    const bool driverWaits = name == "x11" || name == "wayland" || name == "windows" || name == "cocoa";
    FramePacer pacer;
    FrameFingerprint fingerprint(1, 1);
    bool drawnOnce = false;
    uint64_t drawn = 0, lastExact = 0;
    // A worker's answer wakes a sleeping loop with an event of its own.
    g_wakeEvent = SDL_RegisterEvents(1);
    // Without a registered number the hook stays unset, and an answer does not cut a wait short.
    if (g_wakeEvent != Uint32(-1)) eng::CallQueue::SetAnswerHook(&PushWake);
    const double freq = double(SDL_GetPerformanceFrequency());
    const Uint64 started = SDL_GetPerformanceCounter();
    Uint64 last = started;
    bool running = true;
    WindowLoopStats ownStats;
    WindowLoopStats& stats = loop.stats ? *loop.stats : ownStats;
    while (running && !game.QuitRequested()) {
      bool busy = false;
      SDL_Event ev;
      if (pacer.idle()) {
        double due = game.engine().NextDueTime();
        bool serviceOpen = room && (room->IsConnected() || room->IsConnecting());
        int ms = pacer.WaitMs(game.engine().unscaledTime(), due, serviceOpen);
        // Keeps the sleep from running far past the time limit: with 0.25 s left the wait is at
        // most 251 ms. The added millisecond rounds up, and a negative result becomes 0.
        if (loop.stopAfterSeconds > 0) {
          double left = loop.stopAfterSeconds - (SDL_GetPerformanceCounter() - started) / freq;
          ms = std::clamp(int(left * 1000) + 1, 0, ms);
        }
        if (ms > 0) ++stats.sleeps;
        // The wait takes the event out of the queue, so it has to be handled here; the poll loop
        // below will not see it again.
        if (WaitForEvent(&ev, ms, driverWaits)) {
          busy = true;
          if (ev.type == SDL_QUIT) running = false;
          if (input) input->HandleSdlEvent(ev);
        }
        pacer.Slept();
      }
      while (SDL_PollEvent(&ev)) {
        busy = true;
        if (ev.type == SDL_QUIT) running = false;
        if (input) input->HandleSdlEvent(ev);
      }
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      // w and h stay 0 if the query fails, and at least 1 keeps the screen size usable as a
      // divisor.
      eng::Screen::width = std::max(1, w);
      eng::Screen::height = std::max(1, h);

      // Also the starting point of the delay that ends a pass which is not idle: a frame that took
      // 5 ms waits 11 more, one that took 20 ms does not wait.
      Uint64 now = SDL_GetPerformanceCounter();
      FramePacer::Step step = pacer.Next((now - last) / freq);
      last = now;
      game.engine().SkipIdle(step.skip);
      game.Frame(step.dt);
      ++stats.passes;
      // Kept apart from busy, which next takes in the engine's own activity: that alone must not
      // force an unchanged picture to be drawn again.
      const bool hadEvent = busy;
      busy = busy || game.engine().Live();

      // Draw only a frame that looks different from the one on screen (or after an event, which
      // may have uncovered the window).
      fingerprint.Resize(eng::Screen::width, eng::Screen::height);
      fingerprint.Reset();
      game.Render(fingerprint);
      bool changed = !drawnOnce || fingerprint.value() != drawn;
      // Something creeping too little to draw still gets frames, so it settles at its own pace.
      busy = busy || fingerprint.exact() != lastExact;
      lastExact = fingerprint.exact();
      if (changed || hadEvent) {
        game.Render(graphics);
        SDL_RenderPresent(renderer);
        ++stats.drawn;
        drawn = fingerprint.value();
        drawnOnce = true;
      }
      pacer.AfterFrame(changed, busy);
      if (loop.afterFrame) loop.afterFrame((SDL_GetPerformanceCounter() - started) / freq);
      if (loop.stopAfterSeconds > 0 &&
          (SDL_GetPerformanceCounter() - started) / freq >= loop.stopAfterSeconds)
        running = false;
      // Some drivers claim vsync and return at once: keep to the display's rate either way.
      if (!pacer.idle())
        SDL_Delay(
            Uint32(std::max<Sint64>(0, 16 - Sint64((SDL_GetPerformanceCounter() - now) * 1000 / freq))));
    }
    // Unhooked while the event subsystem is still up, so that a late answer does not push an event
    // into a closed queue.
    eng::CallQueue::SetAnswerHook(nullptr);
  }
  SDL_StopTextInput();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  return 0;
}

}  // namespace kel
