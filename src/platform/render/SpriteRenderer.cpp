/*
 * Turns a sprite's pixel size and world transform into one DrawQuad call: worldSize gives the
 * unsigned size, Draw adds tint and mirroring.
 */
#include "platform/render/SpriteRenderer.h"

#include <cmath>

#include "platform/engine/Transform.h"

namespace eng {

Vec2 SpriteRenderer::worldSize() const {
  if (!sprite || pixelsPerUnit <= 0) return {};
  Vec3 s = transform().lossyScale();
  // 200 pixels at 100 per unit and scale -2 give 4; Draw applies the sign.
  return {sprite->width / pixelsPerUnit * std::fabs(s.x), sprite->height / pixelsPerUnit * std::fabs(s.y)};
}

void SpriteRenderer::Draw(Graphics& g, const CameraView& view) {
  if (!sprite || pixelsPerUnit <= 0) return;
  Color tint = color;
  if (material && material->HasColor("_Color")) {
    Color m = material->GetColor("_Color");
    tint = {tint.r * m.r, tint.g * m.g, tint.b * m.b, tint.a * m.a};
  }
  // Tested after the material's multiply, so zero alpha from either skips the quad.
  if (tint.a <= 0) return;
  const Transform& t = transform();
  Vec3 scale = t.lossyScale();
  Vec2 size = worldSize() * view.pixelsPerUnit;
  // A negative size mirrors the picture.
  if (flipX != (scale.x < 0)) size.x = -size.x;
  // Flip and negative scale cancel out: both together leave the height positive.
  if (flipY != (scale.y < 0)) size.y = -size.y;
  g.DrawQuad(sprite.get(), view.WorldToScreen(t.position().xy()), size, view.ScreenRotation(t.rotation()),
             tint);
}

}  // namespace eng
