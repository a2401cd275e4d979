#include "platform/render/GradientSprite.h"

#include <cmath>

#include "platform/engine/Transform.h"
#include "platform/render/PixelBlend.h"

namespace eng {

namespace {
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

constexpr int kRampTexels = 256;

// Within a hundredth of a pixel: an upright edge.
bool Straight(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 0.01f || std::fabs(a.y - b.y) < 0.01f; }
}  // namespace

Color GradientSprite::topColor() const {
  return Mul(color, material ? material->GetColor(topColorName) : Color::White());
}

Color GradientSprite::bottomColor() const {
  return Mul(color, material ? material->GetColor(bottomColorName) : Color::White());
}

// Texel i holds the colour at (i + 0.5) / n of the way, so a stretched, filtered ramp is the
// same straight blend the corners' colours would give.
void GradientSprite::UpdateRamp(Color first, Color last, bool vertical) {
  if (ramp_ && rampFirst_ == first && rampLast_ == last && rampVertical_ == vertical) return;
  if (!ramp_ || rampVertical_ != vertical)
    ramp_ =
        std::make_shared<Texture>("gradient_ramp", vertical ? 1 : kRampTexels, vertical ? kRampTexels : 1);
  for (int i = 0; i < kRampTexels; ++i) {
    float t = (i + 0.5f) / kRampTexels;
    Color c = Color::Lerp(first, last, t);
    uint8_t* p = vertical ? ramp_->at(0, i) : ramp_->at(i, 0);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
  }
  ++ramp_->version;
  rampFirst_ = first;
  rampLast_ = last;
  rampVertical_ = vertical;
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
  Vec2 c[4] = {at(-half.x, half.y), at(half.x, half.y), at(half.x, -half.y), at(-half.x, -half.y)};
  if (indices_.empty()) indices_ = {0, 1, 2, 0, 2, 3};
  verts_.resize(4);
  if (!sprite && Straight(c[0], c[1]) && Straight(c[1], c[2])) {
    // Upright on screen: a stretched ramp, which the software renderer copies as a rectangle
    // instead of blending colours pixel by pixel.
    Vec2 lo{std::fmin(std::fmin(c[0].x, c[1].x), c[2].x), std::fmin(std::fmin(c[0].y, c[1].y), c[2].y)};
    Vec2 hi{std::fmax(std::fmax(c[0].x, c[1].x), c[2].x), std::fmax(std::fmax(c[0].y, c[1].y), c[2].y)};
    Vec2 down = (c[3] + c[2]) * 0.5f - (c[0] + c[1]) * 0.5f;  // from the top edge to the bottom one
    bool vertical = std::fabs(down.y) >= std::fabs(down.x);
    bool topFirst = vertical ? down.y >= 0 : down.x >= 0;
    UpdateRamp(topFirst ? top : bottom, topFirst ? bottom : top, vertical);
    const Color white = Color::White();
    verts_[0] = {{lo.x, lo.y}, white, {0, 0}};
    verts_[1] = {{hi.x, lo.y}, white, {1, 0}};
    verts_[2] = {{hi.x, hi.y}, white, {1, 1}};
    verts_[3] = {{lo.x, hi.y}, white, {0, 1}};
    g.DrawTriangles(ramp_.get(), verts_, indices_);
    return;
  }
  verts_[0] = {c[0], top, {0, 0}};
  verts_[1] = {c[1], top, {1, 0}};
  verts_[2] = {c[2], bottom, {1, 1}};
  verts_[3] = {c[3], bottom, {0, 1}};
  g.DrawTriangles(sprite.get(), verts_, indices_);
}

}  // namespace eng
