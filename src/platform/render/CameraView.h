#pragma once
#include "platform/engine/Math.h"

namespace eng {

// The projection of one camera onto a frame of a given size: world units to pixels (top-left
// origin, y down), with the camera's position and z rotation.
struct CameraView {
  Vec2 center;            // world point at the middle of the frame
  float rotationDeg = 0;  // the camera's z rotation
  float pixelsPerUnit = 96;
  Vec2 screenSize{540, 960};

  static CameraView Make(Vec2 center, float rotationDeg, float orthographicSize, Vec2 screenSize);

  Vec2 WorldToScreen(Vec2 world) const;
  Vec2 ScreenToWorld(Vec2 px) const;
  // On-screen rotation (counter-clockwise) of something turned by worldDeg in the world.
  float ScreenRotation(float worldDeg) const { return worldDeg - rotationDeg; }
};

}  // namespace eng
