#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace eng {

std::vector<TextRun> Text::Runs() const {
  // Alpha is applied when drawing, so a fading label keeps one raster.
  Color base = color.WithAlpha(1);
  if (richText) return ParseColorMarkup(text, base);
  return {TextRun{text, base}};
}

TextStyle Text::StyleFor(float canvasScale, float width) const {
  TextStyle s;
  s.pixelSize = std::max(1, int(std::lround(fontSize * canvasScale)));
  s.bold = bold;
  s.wrapWidth = width > 0 ? std::max(1, int(std::floor(width * canvasScale))) : 0;
  s.align = alignment;
  s.lineSpacing = lineSpacing;
  return s;
}

void Text::Draw(const UiDrawContext& ctx, const UiGeometry& geo) {
  if (text.empty() || ctx.canvasScale <= 0) return;
  Color tint = stateTint;
  tint.a *= color.a * ctx.alpha;
  if (tint.a <= 0) return;
  TextureRef tex = RasterizeText(Runs(), StyleFor(ctx.canvasScale, geo.rect.w));
  if (!tex || tex->width <= 0 || tex->height <= 0) return;
  // Rastered at the canvas scale; the element's own scale and turn come from its map.
  float w = tex->width / ctx.canvasScale, h = tex->height / ctx.canvasScale;
  const RectF& r = geo.rect;
  float x = r.x;
  if (alignment == TextAlign::Center)
    x = r.x + (r.w - w) * 0.5f;
  else if (alignment == TextAlign::Right)
    x = r.x + r.w - w;
  float y = r.y + (r.h - h) * 0.5f;
  if (verticalAlignment == VerticalAlign::Top)
    y = r.y;
  else if (verticalAlignment == VerticalAlign::Bottom)
    y = r.y + r.h - h;
  DrawRect(ctx, geo, {x, y, w, h}, tex.get(), {0, 0}, {1, 1}, tint);
}

}  // namespace eng
