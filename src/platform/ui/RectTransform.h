#pragma once
#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Graphics.h"
#include "platform/ui/Affine2D.h"

namespace eng {

class Canvas;

// Where a UI element sits: its rectangle in its own frame (origin at its pivot) and the map
// from that frame to screen pixels.
struct UiGeometry {
  Affine2D toScreen;
  RectF rect;  // local units (canvas units before any scale)
  Vec2 Center() const { return {rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f}; }
  std::array<Vec2, 4> ScreenCorners() const;  // top-left, top-right, bottom-right, bottom-left
  RectF ScreenBounds() const;
  bool ContainsScreenPoint(Vec2 px) const;
};

// Layout of a UI element relative to its parent's rectangle, in canvas units with the
// origin at the parent's top-left and y down: anchor (0, 0) is the parent's top-left corner,
// (1, 1) its bottom-right. The object's transform adds scale and z rotation about the pivot;
// its position is not used.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};   // pivot relative to the anchors' reference point
  Vec2 sizeDelta{100, 100};  // size beyond the anchors' span

  // Fills the parent, with margins (left, top, right, bottom).
  void Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
  // Fixed size at the parent's anchor point `anchor`, pivot there too.
  void Place(Vec2 anchor, Vec2 position, Vec2 size);

  // This element's geometry given its parent's.
  UiGeometry Compute(const UiGeometry& parent) const;
  // Local size in canvas units for a parent rectangle of the given size.
  Vec2 SizeIn(Vec2 parentSize) const;

  // Geometry of any object below a canvas, computed through its parents. An object without a
  // RectTransform fills its parent. Outside any canvas the reference canvas is assumed.
  static UiGeometry GeometryOf(const GameObject* obj);
  UiGeometry geometry() const { return GeometryOf(gameObject()); }
  // The pivot's place on its canvas, in canvas units; setting it moves anchoredPosition.
  Vec2 CanvasPosition() const;
  void SetCanvasPosition(Vec2 canvasPoint);
  RectF ScreenRect() const { return geometry().ScreenBounds(); }
};

// The canvas an object is drawn by: the nearest one up its parents.
Canvas* CanvasOf(const GameObject* obj);

}  // namespace eng
