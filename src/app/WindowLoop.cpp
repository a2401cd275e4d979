#include "app/WindowLoop.h"

#include <SDL.h>

#include <algorithm>

#include "app/Game.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Screen.h"
#include "platform/render/SdlGraphics.h"

namespace kel {

int RunWindow(Game& game) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    eng::Log::Error("cannot open a window: ", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* window = SDL_CreateWindow("Kelvara", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, game.options().width,
                                        game.options().height, SDL_WINDOW_RESIZABLE);
  if (!window) {
    eng::Log::Error("cannot open a window: ", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 1;
  }
  SDL_SetWindowMinimumSize(window, 270, 480);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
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
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = double(SDL_GetPerformanceFrequency());
    bool running = true;
    while (running && !game.QuitRequested()) {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) running = false;
        if (input) input->HandleSdlEvent(ev);
      }
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(renderer, &w, &h);
      eng::Screen::width = std::max(1, w);
      eng::Screen::height = std::max(1, h);

      Uint64 now = SDL_GetPerformanceCounter();
      // A long stall (a dragged window) must not fast-forward the game.
      float dt = std::clamp(float((now - last) / freq), 0.f, 0.1f);
      last = now;
      game.Frame(dt);
      game.Render(graphics);
      SDL_RenderPresent(renderer);
      if (!vsync) SDL_Delay(std::max<Sint64>(0, 16 - Sint64((SDL_GetPerformanceCounter() - now) * 1000 / freq)));
    }
  }
  SDL_StopTextInput();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  return 0;
}

}  // namespace kel
