/*
 * Adds shapes and alpha masks to the engine's texture painter. The two masks rewrite existing
 * pixels in place and raise the texture's version to mark the change; the arc and the star only
 * issue painter calls.
 */
#include "scenes/board/PaintHelpers.h"

#include <algorithm>
#include <cmath>

namespace kel::board_art {

namespace {

void ScaleAlpha(uint8_t* px, float k) { px[3] = static_cast<uint8_t>(std::lround(px[3] * eng::Clamp01(k))); }

}  // namespace

void MaskToCircle(eng::Texture& t, eng::Vec2 c, float r) {
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      // Distances are taken from pixel centres. With a radius of 70, a pixel at 69.5 keeps its
      // alpha, one at 70 keeps half and one at 70.5 loses it.
      float d = std::hypot(x + 0.5f - c.x, y + 0.5f - c.y);
      ScaleAlpha(t.at(x, y), r - d + 0.5f);
    }
  ++t.version;
}

void CutRoundedRect(eng::Texture& t, eng::RectF r, float cr) {
  float hx = r.w * 0.5f, hy = r.h * 0.5f, cx = r.x + hx, cy = r.y + hy;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      float qx = std::fabs(x + 0.5f - cx) - (hx - cr), qy = std::fabs(y + 0.5f - cy) - (hy - cr);
      // Signed distance to the rounded edge: negative inside, so alpha drops to zero there, and
      // positive outside, where it is kept.
      float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - cr;
      ScaleAlpha(t.at(x, y), outside + 0.5f);
    }
  ++t.version;
}

void Arc(eng::TexturePainter& p, eng::Vec2 c, float radius, float a0, float a1, float width,
         const eng::Paint& paint) {
  // About one segment per 4 pixels of arc, at least four; a half circle of radius 40 gets 31. The
  // absolute value lets a1 lie below a0.
  int steps = std::max(4, static_cast<int>(std::fabs(a1 - a0) * radius / 4.f));
  eng::Vec2 prev{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
  for (int i = 1; i <= steps; ++i) {
    float a = a0 + (a1 - a0) * i / steps;
    eng::Vec2 next{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    p.Line(prev, next, width, paint);
    prev = next;
  }
}

void Star(eng::TexturePainter& p, eng::Vec2 c, float outer, float inner, int points, float turn,
          const eng::Paint& paint) {
  // Each point is a fan of capsules from the centre: thick near the middle, thin at the tip.
  for (int i = 0; i < points; ++i) {
    float a = turn + 2 * eng::kPi * i / points;
    eng::Vec2 dir{std::cos(a), std::sin(a)};
    for (int k = 0; k < 6; ++k) {
      float f = k / 6.f;
      float w = inner * (1 - f) * 1.1f + 1.5f;
      eng::Vec2 from = c + dir * (outer * f);
      eng::Vec2 to = c + dir * (outer * std::min(1.f, f + 1 / 6.f));
      p.Line(from, to, w, paint);
    }
  }
  p.FillCircle(c, inner, paint);
}

}  // namespace kel::board_art
