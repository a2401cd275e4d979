#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace eng {

RectF Image::DrawnRect(const UiGeometry& geo) const {
  RectF r = geo.rect;
  if (!preserveAspect || !sprite || sprite->width <= 0 || sprite->height <= 0 || r.w <= 0 || r.h <= 0)
    return r;
  float aspect = float(sprite->width) / float(sprite->height);
  if (r.w / r.h > aspect) {
    float w = r.h * aspect;
    return {r.x + (r.w - w) * 0.5f, r.y, w, r.h};
  }
  float h = r.w / aspect;
  return {r.x, r.y + (r.h - h) * 0.5f, r.w, h};
}

const TextureRef& Image::RoundedCornerTexture() {
  static const TextureRef tex = [] {
    const int n = 64;
    auto t = std::make_shared<Texture>("ui_rounded_corner", n, n);
    float c = n * 0.5f;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float d = std::sqrt((x + 0.5f - c) * (x + 0.5f - c) + (y + 0.5f - c) * (y + 0.5f - c));
        float a = Clamp01(c - d);  // one pixel of soft edge
        uint8_t* p = t->at(x, y);
        p[0] = p[1] = p[2] = 255;
        p[3] = uint8_t(std::lround(a * 255));
      }
    return t;
  }();
  return tex;
}

void Image::Draw(const UiDrawContext& ctx, const UiGeometry& geo) {
  Color tint = DrawColor(ctx);
  if (tint.a <= 0) return;
  RectF r = DrawnRect(geo);
  if (r.w <= 0 || r.h <= 0) return;
  const Texture* tex = sprite.get();
  if (type == Type::Simple) {
    if (!tex && cornerRadius > 0) return DrawRounded(ctx, geo, r, tint);
    return DrawRect(ctx, geo, r, tex, {0, 0}, {1, 1}, tint);
  }
  float amount = Clamp01(fillAmount);
  if (amount <= 0) return;
  switch (fillMethod) {
    case FillMethod::Horizontal: {
      float w = r.w * amount;
      if (fillOrigin == kOriginRight)
        return DrawRect(ctx, geo, {r.x + r.w - w, r.y, w, r.h}, tex, {1 - amount, 0}, {1, 1}, tint);
      return DrawRect(ctx, geo, {r.x, r.y, w, r.h}, tex, {0, 0}, {amount, 1}, tint);
    }
    case FillMethod::Vertical: {
      float h = r.h * amount;
      if (fillOrigin == kOriginTop)
        return DrawRect(ctx, geo, {r.x, r.y, r.w, h}, tex, {0, 0}, {1, amount}, tint);
      return DrawRect(ctx, geo, {r.x, r.y + r.h - h, r.w, h}, tex, {0, 1 - amount}, {1, 1}, tint);
    }
    case FillMethod::Radial360:
      return DrawRadial(ctx, geo, r, tint, amount);
  }
}

void Image::DrawRounded(const UiDrawContext& ctx, const UiGeometry& geo, RectF r, Color tint) {
  float rad = std::min({cornerRadius, r.w * 0.5f, r.h * 0.5f});
  float xs[4] = {r.x, r.x + rad, r.x + r.w - rad, r.x + r.w};
  float ys[4] = {r.y, r.y + rad, r.y + r.h - rad, r.y + r.h};
  const float uvs[4] = {0, 0.5f, 0.5f, 1};
  const Affine2D& m = geo.toScreen;
  // The software renderer fills an upright slice as a whole-pixel rectangle, cutting its
  // start and its width apart, so slices on fractional edges leave a column of background
  // between them. Upright, the edges are snapped to whole pixels once and shared.
  const bool upright = std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f;
  if (upright)
    for (int i = 0; i < 4; ++i) {
      xs[i] = std::round(m.a * xs[i] + m.tx);
      ys[i] = std::round(m.d * ys[i] + m.ty);
    }
  std::vector<Vertex> v;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) v.push_back({{xs[i], ys[j]}, tint, {uvs[i], uvs[j]}});
  std::vector<int> idx;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      int k = j * 4 + i;
      idx.insert(idx.end(), {k, k + 1, k + 5, k, k + 5, k + 4});
    }
  if (upright) return ctx.g.DrawTriangles(RoundedCornerTexture().get(), v, idx);
  DrawLocalTriangles(ctx, geo, RoundedCornerTexture().get(), std::move(v), idx);
}

// A fan from the centre over the part swept from the origin direction by amount x 360
// degrees. The sweep is measured on the picture (a square in texture space), so a share of
// the fill is that share of the picture however it is stretched. Angles are in the y-down
// frame, where growing angles turn clockwise.
void Image::DrawRadial(const UiDrawContext& ctx, const UiGeometry& geo, RectF r, Color tint, float amount) {
  static const float kStart[4] = {90, 0, 270, 180};  // bottom, right, top, left
  float start = kStart[std::clamp(fillOrigin, 0, 3)];
  float dir = fillClockwise ? 1.f : -1.f;
  float sweep = amount * 360.f;

  auto edgeUv = [](float deg) {  // where a ray from the centre leaves the unit square
    float a = deg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
    float t = 0.5f / std::max(std::fabs(cs), std::fabs(sn));
    return Vec2{0.5f + cs * t, 0.5f + sn * t};
  };
  std::vector<std::pair<float, Vec2>> rim;  // (sweep position, uv)
  rim.push_back({0, edgeUv(start)});
  const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Vec2& k : corners) {
    float deg = std::atan2(k.y - 0.5f, k.x - 0.5f) * kRad2Deg;
    float s = std::fmod((deg - start) * dir + 720.f, 360.f);
    if (s > 0 && s < sweep) rim.push_back({s, k});
  }
  std::sort(rim.begin() + 1, rim.end(), [](auto& x, auto& y) { return x.first < y.first; });
  rim.push_back({sweep, sweep >= 360.f ? rim[0].second : edgeUv(start + dir * sweep)});

  auto at = [&](Vec2 uv) { return Vertex{{r.x + uv.x * r.w, r.y + uv.y * r.h}, tint, uv}; };
  std::vector<Vertex> v{at({0.5f, 0.5f})};
  for (auto& [s, uv] : rim) v.push_back(at(uv));
  std::vector<int> idx;
  for (int i = 1; i + 1 < int(v.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
  DrawLocalTriangles(ctx, geo, sprite.get(), std::move(v), idx);
}

}  // namespace eng
