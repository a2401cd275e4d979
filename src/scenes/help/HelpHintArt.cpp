/*
 * Paints the tutorial's hint pictures with circles and lines instead of loading image files. Each
 * public function keeps its texture in a static local, so the first call paints it and later calls
 * share the same one.
 */
#include "scenes/help/HelpHintArt.h"

#include <functional>
#include <memory>

#include "platform/render/TexturePainter.h"

namespace kel::help_art {

namespace {

using eng::Color;
using eng::Vec2;

// The drawing coordinates below are plain pixels for this size, so changing it means redrawing
// every picture.
constexpr int kSize = 128;
const Color kHint = Color::Hex(0xfff4c2);  // warm white: reads on maple and on walnut

eng::TextureRef Paint(const char* name, const std::function<void(eng::TexturePainter&)>& draw) {
  auto tex = std::make_shared<eng::Texture>(name, kSize, kSize);
  eng::TexturePainter p(*tex);
  draw(p);
  return tex;
}

// A chevron whose tip is at `tip`, opening away from `dir` (a unit axis).
void Chevron(eng::TexturePainter& p, Vec2 tip, Vec2 dir, float arm, float width, Color c) {
  // Each stroke runs back from the tip and out to one side by the same length, giving 45 degree
  // arms. A tip at (10, 64) pointing left with arm 26 ends at (36, 38) and (36, 90).
  const Vec2 back{-dir.x * arm, -dir.y * arm};
  const Vec2 side{-dir.y * arm, dir.x * arm};
  p.Line(tip, {tip.x + back.x + side.x, tip.y + back.y + side.y}, width, c);
  p.Line(tip, {tip.x + back.x - side.x, tip.y + back.y - side.y}, width, c);
}

}  // namespace

float HintPixelsPerUnit() { return kSize / 0.9f; }  // 0.9 world units across

eng::TextureRef TouchMarker() {
  static eng::TextureRef t = Paint("hint_touch", [](eng::TexturePainter& p) {
    p.Ring({64, 64}, 54, 8, Color(kHint.r, kHint.g, kHint.b, 0.55f));
    p.Ring({64, 64}, 36, 6, Color(kHint.r, kHint.g, kHint.b, 0.8f));
    p.FillCircle({64, 64}, 18, kHint);
  });
  return t;
}

eng::TextureRef SideArrows() {
  static eng::TextureRef t = Paint("hint_side", [](eng::TexturePainter& p) {
    const Color shadow(0, 0, 0, 0.35f);
    // The shadows come first so the bright chevrons cover them. They sit 2 pixels inward and
    // lower, and are 2 pixels wider.
    Chevron(p, {12, 66}, {-1, 0}, 26, 12, shadow);
    Chevron(p, {116, 66}, {1, 0}, 26, 12, shadow);
    Chevron(p, {10, 64}, {-1, 0}, 26, 10, kHint);
    Chevron(p, {118, 64}, {1, 0}, 26, 10, kHint);
  });
  return t;
}

eng::TextureRef DownArrows() {
  static eng::TextureRef t = Paint("hint_down", [](eng::TexturePainter& p) {
    for (int i = 0; i < 3; ++i) {
      // Alpha rises through 0.45, 0.725 and 1 while the tips go down through 44, 80 and 116, so
      // the lowest chevron is the brightest and leads the eye downwards.
      const float alpha = 0.45f + 0.275f * static_cast<float>(i);
      Chevron(p, {64, 44.f + 36.f * static_cast<float>(i)}, {0, 1}, 30, 11,
              Color(kHint.r, kHint.g, kHint.b, alpha));
    }
  });
  return t;
}

}  // namespace kel::help_art
