#pragma once
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace eng {

// A picture or a flat colour filling the element's rectangle. Filled images show only part of
// it: a bar (horizontal, vertical) or a clock hand sweep (radial, the timer rings).
class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  // fillOrigin values: horizontal Left/Right, vertical Bottom/Top, radial Bottom/Right/Top/Left.
  static constexpr int kOriginLeft = 0, kOriginRight = 1;
  static constexpr int kOriginBottom = 0, kOriginTop = 1;
  static constexpr int kRadialBottom = 0, kRadialRight = 1, kRadialTop = 2, kRadialLeft = 3;

  TextureRef sprite;  // null: a flat colour
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;  // as seen on screen
  float fillAmount = 1;       // 0..1
  bool preserveAspect = false;
  float cornerRadius = 0;  // canvas units; rounds a flat, simple image (panels, buttons)

  void Draw(const UiDrawContext& ctx, const UiGeometry& geo) override;

  // The rectangle the picture takes in the element's frame (narrowed by preserveAspect).
  RectF DrawnRect(const UiGeometry& geo) const;
  // White disc whose quarters are the rounded corners; shared by every rounded image.
  static const TextureRef& RoundedCornerTexture();

 private:
  void DrawRounded(const UiDrawContext& ctx, const UiGeometry& geo, RectF r, Color tint);
  void DrawRadial(const UiDrawContext& ctx, const UiGeometry& geo, RectF r, Color tint, float amount);
};

}  // namespace eng
