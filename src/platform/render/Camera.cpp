/*
 * Keeps the enabled cameras in one shared list and turns a camera's transform and size into a
 * CameraView, which does the point conversions. MainOf takes the first match in the order the
 * cameras were last enabled.
 */
#include "platform/render/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/render/InstanceList.h"
#include "platform/render/Screen.h"

namespace eng {

namespace {
using Cameras = InstanceList<Camera>;
Vec2 ScreenSize() { return {static_cast<float>(Screen::width), static_cast<float>(Screen::height)}; }
}  // namespace

Camera::~Camera() { Cameras::Remove(this); }

void Camera::OnEnable() {
  // Removing first keeps the camera in the list only once, even if it is enabled twice in a row.
  Cameras::Remove(this);
  Cameras::Add(this);
}

void Camera::OnDisable() { Cameras::Remove(this); }

Camera* Camera::main() {
  Engine* e = Engine::Current();
  return e ? MainOf(*e) : nullptr;
}

// The list spans engines, hence the comparison by address.
Camera* Camera::MainOf(const Engine& engine) {
  for (Camera* c : Cameras::items())
    if (c->gameObject() && &c->engine() == &engine && c->isActiveAndEnabled() &&
        !c->gameObject()->destroyPending())
      return c;
  return nullptr;
}

float Camera::aspect() const {
  // 540 x 960 gives 0.5625; a height of 0 gives 1 instead of dividing by zero.
  return Screen::height > 0 ? float(Screen::width) / float(Screen::height) : 1.f;
}

CameraView Camera::View(Vec2 screenSize) const {
  return CameraView::Make(transform().position().xy(), transform().rotation(), orthographicSize, screenSize);
}

CameraView Camera::View() const { return View(ScreenSize()); }

Vec2 Camera::WorldToScreenPoint(Vec3 world) const { return View().WorldToScreen(world.xy()); }

Vec3 Camera::ScreenToWorldPoint(Vec2 screenPx) const { return Vec3(View().ScreenToWorld(screenPx)); }

}  // namespace eng
