#pragma once
#include "platform/engine/Component.h"
#include "platform/render/CameraView.h"

namespace eng {

class Engine;

// An orthographic camera looking down on the x-y plane. Its transform gives the position and
// the z rotation (the joining device sees the board turned by 180 degrees).
class Camera : public Component {
 public:
  ~Camera() override;

  float orthographicSize = 5;  // half the visible height, in world units
  Color backgroundColor = Color::Hex(0x1e1e1e);

  // The first enabled camera on an active object of the current engine; null when none.
  static Camera* main();
  static Camera* MainOf(const Engine& engine);

  // Width over height of the screen.
  float aspect() const;

  CameraView View(Vec2 screenSize) const;
  CameraView View() const;  // at Screen::width x Screen::height

  // Screen pixels: top-left origin, y down, at Screen::width x Screen::height.
  Vec2 WorldToScreenPoint(Vec3 world) const;
  Vec3 ScreenToWorldPoint(Vec2 screenPx) const;  // on the z = 0 plane

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace eng
