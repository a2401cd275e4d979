/*
 * Takes shapes in an element's own frame to the screen through its toScreen map. DrawRect uses a
 * single quad where the map and texture range allow it, and otherwise hands two triangles to
 * DrawLocalTriangles, which maps each vertex.
 */
#include "platform/ui/Graphic.h"

#include <cmath>

namespace eng {

Color Graphic::DrawColor(const UiDrawContext& ctx) const {
  return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b,
          color.a * stateTint.a * ctx.alpha};
}

void Graphic::DrawRect(const UiDrawContext& ctx, const UiGeometry& geo, RectF r, const Texture* tex, Vec2 uv0,
                       Vec2 uv1, Color tint) {
  if (r.w <= 0 || r.h <= 0 || tint.a <= 0) return;
  const Affine2D& m = geo.toScreen;
  bool fullUv = uv0 == Vec2{0, 0} && uv1 == Vec2{1, 1};
  // DrawQuad takes a turned rectangle: usable when the map has no shear or mirror.
  bool rightAngles = std::fabs(m.a * m.c + m.b * m.d) < 1e-4f && m.Determinant() > 0;
  // DrawQuad is given no texture coordinates, so part of a picture, such as a half-filled bar,
  // takes the triangle path.
  if (fullUv && rightAngles) {
    Vec2 center = m.Apply({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
    // The lengths of the map's two columns are its scales. Scale 2 turned by 90 degrees has a = 0
    // and b = -2, giving sx = 2 and atan2(2, 0) = 90 degrees.
    float sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
    float rot = std::atan2(-m.b, m.a) * kRad2Deg;
    ctx.g.DrawQuad(tex, center, {r.w * sx, r.h * sy}, rot, tint);
    return;
  }
  std::vector<Vertex> v{{{r.x, r.y}, tint, uv0},
                        {{r.x + r.w, r.y}, tint, {uv1.x, uv0.y}},
                        {{r.x + r.w, r.y + r.h}, tint, uv1},
                        {{r.x, r.y + r.h}, tint, {uv0.x, uv1.y}}};
  DrawLocalTriangles(ctx, geo, tex, std::move(v), {0, 1, 2, 0, 2, 3});
}

void Graphic::DrawLocalTriangles(const UiDrawContext& ctx, const UiGeometry& geo, const Texture* tex,
                                 std::vector<Vertex> verts, const std::vector<int>& indices) {
  if (indices.empty()) return;
  // `verts` was passed by value, so it can be overwritten in place.
  for (auto& v : verts) v.pos = geo.toScreen.Apply(v.pos);
  ctx.g.DrawTriangles(tex, verts, indices);
}

}  // namespace eng
