#include "platform/render/CameraView.h"

#include <cmath>

namespace eng {

CameraView CameraView::Make(Vec2 center, float rotationDeg, float orthographicSize, Vec2 screenSize) {
  CameraView v;
  v.center = center;
  v.rotationDeg = rotationDeg;
  v.screenSize = screenSize;
  // A zero or negative size would divide by zero; treat it as the smallest sensible view.
  float half = orthographicSize > 1e-4f ? orthographicSize : 1e-4f;
  v.pixelsPerUnit = screenSize.y / (2 * half);
  return v;
}

Vec2 CameraView::WorldToScreen(Vec2 world) const {
  float rad = rotationDeg * kDeg2Rad;
  float c = std::cos(rad), s = std::sin(rad);
  Vec2 d = world - center;
  // Into the camera's frame: turn by minus its rotation.
  Vec2 v{d.x * c + d.y * s, -d.x * s + d.y * c};
  return {screenSize.x * 0.5f + v.x * pixelsPerUnit, screenSize.y * 0.5f - v.y * pixelsPerUnit};
}

Vec2 CameraView::ScreenToWorld(Vec2 px) const {
  float rad = rotationDeg * kDeg2Rad;
  float c = std::cos(rad), s = std::sin(rad);
  Vec2 v{(px.x - screenSize.x * 0.5f) / pixelsPerUnit, (screenSize.y * 0.5f - px.y) / pixelsPerUnit};
  return center + Vec2{v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace eng
