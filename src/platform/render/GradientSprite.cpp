#include "platform/render/GradientSprite.h"

#include "platform/engine/Transform.h"

namespace eng {

namespace {
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

Color GradientSprite::topColor() const {
  return Mul(color, material ? material->GetColor(topColorName) : Color::White());
}

Color GradientSprite::bottomColor() const {
  return Mul(color, material ? material->GetColor(bottomColorName) : Color::White());
}

void GradientSprite::Draw(Graphics& g, const CameraView& view) {
  Vec2 half = size * 0.5f;
  if (sprite) {
    if (pixelsPerUnit <= 0) return;
    half = Vec2{float(sprite->width), float(sprite->height)} / (2 * pixelsPerUnit);
  }
  const Transform& t = transform();
  Color top = topColor(), bottom = bottomColor();
  if (top.a <= 0 && bottom.a <= 0) return;
  // Corners in the object's space, so rotation and scale (negative too) follow the object.
  auto at = [&](float x, float y) { return view.WorldToScreen(t.TransformPoint({x, y})); };
  verts_.resize(4);
  verts_[0] = {at(-half.x, half.y), top, {0, 0}};
  verts_[1] = {at(half.x, half.y), top, {1, 0}};
  verts_[2] = {at(half.x, -half.y), bottom, {1, 1}};
  verts_[3] = {at(-half.x, -half.y), bottom, {0, 1}};
  if (indices_.empty()) indices_ = {0, 1, 2, 0, 2, 3};
  g.DrawTriangles(sprite.get(), verts_, indices_);
}

}  // namespace eng
