#include "shell/BoardFitHandler.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"

namespace kel {

float AspectRationHandler::SizeFor(float aspect) {
  float size = aspect < 0.5f ? 6.f : (aspect > 0.5f ? 5.f : 5.6f);
  // The three phone sizes leave the frame cut off on narrower windows (a desktop window can take any
  // shape), so the size grows until the board's width fits.
  if (aspect > 0) size = std::max(size, kBoardHalfWidth / aspect);
  return size;
}

void AspectRationHandler::Start() { Fit(); }

void AspectRationHandler::Update() {
  if (eng::Screen::width != fittedWidth_ || eng::Screen::height != fittedHeight_) Fit();
}

void AspectRationHandler::Fit() {
  eng::Camera* cam = eng::Camera::main();
  if (!cam) return;
  fittedWidth_ = eng::Screen::width;
  fittedHeight_ = eng::Screen::height;
  float aspect = cam->aspect();
  eng::Log::Info("Aspect:", aspect);
  cam->orthographicSize = SizeFor(aspect);
}

}  // namespace kel
