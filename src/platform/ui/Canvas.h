#pragma once
#include <optional>

#include "platform/render/ScreenLayer.h"
#include "platform/ui/RectTransform.h"

namespace eng {

class Graphic;

// What a graphic needs to draw itself: the target, the canvas scale (screen pixels per canvas
// unit) and the alpha of the CanvasGroups above it.
struct UiDrawContext {
  Graphics& g;
  float canvasScale = 1;
  float alpha = 1;
};

// The screen-space UI root. Its children are laid out on a 1080 x 1920 reference canvas,
// scaled uniformly to fit the screen and centred. Drawn after the world: parents first, later
// siblings on top.
class Canvas : public ScreenLayer {
 public:
  static constexpr Vec2 kReference{1080, 1920};

  float scale() const;  // screen pixels per canvas unit
  Vec2 offset() const;  // screen position of the canvas's top-left corner
  Vec2 CanvasToScreen(Vec2 canvasPoint) const;
  Vec2 ScreenToCanvas(Vec2 px) const;
  UiGeometry RootGeometry() const;
  // The reference canvas on the current screen, for objects outside any canvas.
  static UiGeometry ReferenceGeometry();

  void DrawScreen(Graphics& g) override;

 private:
  void DrawNode(GameObject* obj, const UiGeometry& parent, UiDrawContext ctx, std::optional<RectF> clip);
};

}  // namespace eng
