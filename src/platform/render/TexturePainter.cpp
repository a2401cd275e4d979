/*
 * Paints shapes, gradients, wood grain and other textures into a texture's pixels. The shape
 * methods each describe themselves as a bounding box and a signed distance, and hand both to
 * Shape, which turns distance into edge coverage, asks the Paint for its colour and blends.
 * WoodGrain and Composite run their own pixel loops, and Clear overwrites the buffer. Calls build
 * on what is already there, so their order decides what ends up on top.
 */
#include "platform/render/TexturePainter.h"

#include <algorithm>
#include <cmath>

#include "platform/render/PixelBlend.h"

namespace eng {

Paint Paint::Linear(Vec2 from, Color fromColor, Vec2 to, Color toColor) {
  Paint p;
  p.kind = Kind::Linear;
  p.p0 = from;
  p.p1 = to;
  p.a = fromColor;
  p.b = toColor;
  return p;
}

Paint Paint::Radial(Vec2 center, float radius, Color inner, Color outer) {
  Paint p;
  p.kind = Kind::Radial;
  p.p0 = center;
  p.radius = radius;
  p.a = inner;
  p.b = outer;
  return p;
}

// For a linear paint, projects the point onto the line from p0 to p1: with (0, 0) to (10, 0), the
// point (2.5, 7) gives 25 / 100 = 0.25. Beyond either end the end colour holds.
Color Paint::At(Vec2 p) const {
  switch (kind) {
    case Kind::Solid:
      return a;
    case Kind::Linear: {
      Vec2 d = p1 - p0;
      float len2 = d.SqrLength();
      // Equal end points would divide by zero; the start colour is used throughout instead.
      float t = len2 > 0 ? Vec2::Dot(p - p0, d) / len2 : 0;
      return Color::Lerp(a, b, Clamp01(t));
    }
    case Kind::Radial: {
      // A radius of zero or less gives the outer colour everywhere.
      float t = radius > 0 ? Vec2::Distance(p, p0) / radius : 1;
      return Color::Lerp(a, b, Clamp01(t));
    }
  }
  return a;
}

namespace {

// Coverage of a pixel by a shape whose signed distance (negative inside) at its centre is d.
inline float Coverage(float d) { return Clamp01(0.5f - d); }

// Signed distance to a rounded rectangle. Symmetry folds the point into one quarter, and the
// rectangle shrunk by the radius is measured, with the radius taken off at the end. For a 10 x 10
// square at the origin with radius 2, the point (9.5, 9.5) gives 1.5 on both axes, so 2.12 - 2 =
// 0.12, just outside the corner.
float RoundedRectSdf(Vec2 p, RectF r, float radius) {
  float hw = r.w * 0.5f, hh = r.h * 0.5f;
  // A radius above half the shorter side is cut down to it, which turns the short ends into half
  // circles.
  float rad = std::clamp(radius, 0.f, std::min(hw, hh));
  float qx = std::fabs(p.x - (r.x + hw)) - (hw - rad);
  float qy = std::fabs(p.y - (r.y + hh)) - (hh - rad);
  float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - rad;
}

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  float len2 = ab.SqrLength();
  // Clamping to the segment is what makes the ends of a line round. A segment of no length becomes
  // a single point, so it draws as a dot.
  float t = len2 > 0 ? Clamp01(Vec2::Dot(p - a, ab) / len2) : 0;
  return Vec2::Distance(p, a + ab * t);
}

// Pixels that do not match the stated size are never touched.
bool Valid(const Texture& t) {
  return t.width > 0 && t.height > 0 && t.rgba.size() == size_t(t.width) * t.height * 4;
}

// Mixes in unsigned arithmetic, where overflow wraps by definition, so negative coordinates work
// and the same input gives the same value everywhere.
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h =
      seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

}  // namespace

template <class Sdf>
void TexturePainter::Shape(float x0, float y0, float x1, float y1, const Paint& p, Sdf sdf) {
  if (!Valid(t_)) return;
  // Coverage reaches half a pixel past the edge, so the box is widened by one before it is cut to
  // the texture. An edge at 3.2 starts at column 2. The upper bounds are exclusive.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0 - 1)));
  int iy0 = std::max(0, static_cast<int>(std::floor(y0 - 1)));
  int ix1 = std::min(t_.width, static_cast<int>(std::ceil(x1 + 1)));
  int iy1 = std::min(t_.height, static_cast<int>(std::ceil(y1 + 1)));
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      Vec2 c{x + 0.5f, y + 0.5f};
      float cov = Coverage(sdf(c));
      if (cov <= 0) continue;
      Color col = p.At(c);
      // Coverage thins only the alpha: a paint alpha of 0.8 on a pixel a quarter covered blends at
      // 0.2.
      col.a *= cov;
      BlendOver(t_.at(x, y), col);
    }
  ++t_.version;
}

void TexturePainter::Clear(Color c) {
  uint8_t px[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  for (size_t i = 0; i + 3 < t_.rgba.size(); i += 4) std::copy(px, px + 4, &t_.rgba[i]);
  ++t_.version;
}

// With edges on whole pixels, the centres beside an edge lie at -0.5 and 0.5, so coverage is
// exactly 1 and 0 and the edge stays sharp.
void TexturePainter::FillRect(RectF r, const Paint& p) {
  Shape(r.x, r.y, r.x + r.w, r.y + r.h, p, [&](Vec2 c) { return RoundedRectSdf(c, r, 0); });
}

void TexturePainter::FillCircle(Vec2 center, float radius, const Paint& p) {
  Shape(center.x - radius, center.y - radius, center.x + radius, center.y + radius, p,
        [&](Vec2 c) { return Vec2::Distance(c, center) - radius; });
}

void TexturePainter::Ring(Vec2 center, float radius, float width, const Paint& p) {
  // The middle of the band: radius 20 and width 4 give 18, and pixels within 2 of it are filled,
  // from 16 to 20.
  float mid = radius - width * 0.5f;
  Shape(center.x - radius, center.y - radius, center.x + radius, center.y + radius, p,
        [&](Vec2 c) { return std::fabs(Vec2::Distance(c, center) - mid) - width * 0.5f; });
}

void TexturePainter::FillRoundedRect(RectF r, float cornerRadius, const Paint& p) {
  Shape(r.x, r.y, r.x + r.w, r.y + r.h, p, [&](Vec2 c) { return RoundedRectSdf(c, r, cornerRadius); });
}

void TexturePainter::StrokeRoundedRect(RectF r, float cornerRadius, float width, const Paint& p) {
  float hw = width * 0.5f;
  // The line the stroke is centred on, moved in by half the width. A 100 x 50 rectangle with width
  // 4 gives one of 96 x 46 at (2, 2), and a corner radius of 10 becomes 8.
  RectF mid{r.x + hw, r.y + hw, r.w - width, r.h - width};
  float midRadius = std::max(0.f, cornerRadius - hw);
  Shape(r.x, r.y, r.x + r.w, r.y + r.h, p,
        [&](Vec2 c) { return std::fabs(RoundedRectSdf(c, mid, midRadius)) - hw; });
}

void TexturePainter::Line(Vec2 a, Vec2 b, float width, const Paint& p) {
  float hw = width * 0.5f;
  Shape(std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw, std::max(a.x, b.x) + hw, std::max(a.y, b.y) + hw, p,
        [&](Vec2 c) { return SegmentDistance(c, a, b) - hw; });
}

float TexturePainter::Noise(float x, float y, uint32_t seed) {
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // 24 bits fit a float exactly, so the result runs from 0 to 1 with both ends included.
  auto v = [&](int dx, int dy) { return (Hash(xi + dx, yi + dy, seed) & 0xFFFFFF) / float(0xFFFFFF); };
  // Smoothstep flattens the blend at the grid points, so no creases show between cells: 0.25
  // becomes about 0.156.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  return Lerp(Lerp(v(0, 0), v(1, 0), sx), Lerp(v(0, 1), v(1, 1), sx), sy);
}

void TexturePainter::WoodGrain(RectF r, Color light, Color dark, float ringsPerHundredPx, uint32_t seed) {
  // Rings per pixel: 5 per hundred gives 0.05, a ring every 20 pixels before the noise bends it.
  float freq = ringsPerHundredPx / 100.f;
  if (!Valid(t_)) return;
  int ix0 = std::max(0, static_cast<int>(r.x)), iy0 = std::max(0, static_cast<int>(r.y));
  int ix1 = std::min(t_.width, static_cast<int>(std::ceil(r.x + r.w)));
  int iy1 = std::min(t_.height, static_cast<int>(std::ceil(r.y + r.h)));
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      // The warp is counted in whole rings, up to 6.6 of them. The small steps in y stretch the
      // pattern along that axis, and the shifted seeds keep the noise fields from repeating each
      // other.
      float warp = Noise(x * 0.02f, y * 0.005f, seed) * 6.f + Noise(x * 0.1f, y * 0.03f, seed + 1) * 0.6f;
      float ring = 0.5f + 0.5f * std::sin((x * freq + warp) * 2 * kPi);
      float fibre = Noise(x * 0.5f, y * 0.02f, seed + 2) * 0.25f;
      // Squaring the ring leaves wide light bands and narrow dark ones. The two weights, 0.75 and
      // 0.25, add up to at most 1.
      BlendOver(t_.at(x, y), Color::Lerp(light, dark, Clamp01(ring * ring * 0.75f + fibre)));
    }
  ++t_.version;
}

// The tint multiplies colour and alpha alike, so a tint alpha of 0.5 fades the whole picture by
// half. Parts that fall outside the target are cut off: at x = -3 the first column drawn is source
// column 3.
void TexturePainter::Composite(const Texture& src, int x, int y, Color tint) {
  if (!Valid(t_) || !Valid(src)) return;
  for (int sy = 0; sy < src.height; ++sy) {
    int ty = y + sy;
    if (ty < 0 || ty >= t_.height) continue;
    for (int sx = 0; sx < src.width; ++sx) {
      int tx = x + sx;
      if (tx < 0 || tx >= t_.width) continue;
      const uint8_t* s = src.at(sx, sy);
      if (s[3] == 0) continue;
      BlendOver(t_.at(tx, ty),
                {s[0] / 255.f * tint.r, s[1] / 255.f * tint.g, s[2] / 255.f * tint.b, s[3] / 255.f * tint.a});
    }
  }
  ++t_.version;
}

}  // namespace eng
