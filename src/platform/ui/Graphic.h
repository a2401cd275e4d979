#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/Canvas.h"

namespace eng {

// Something on a canvas that draws and can catch the pointer.
class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  // Set by a Selectable that uses this graphic (pressed, disabled); multiplies `color`.
  Color stateTint = Color::White();

  virtual void Draw(const UiDrawContext& ctx, const UiGeometry& geo) = 0;
  virtual bool HitTest(const UiGeometry& geo, Vec2 px) const { return geo.ContainsScreenPoint(px); }

  // color x stateTint x the groups' alpha.
  Color DrawColor(const UiDrawContext& ctx) const;

 protected:
  // A rectangle of the element's frame with texture coordinates uv0 (top-left) .. uv1; a
  // plain quad when the map keeps right angles, triangles otherwise.
  static void DrawRect(const UiDrawContext& ctx, const UiGeometry& geo, RectF local, const Texture* tex,
                       Vec2 uv0, Vec2 uv1, Color tint);
  // Triangles given in the element's frame.
  static void DrawLocalTriangles(const UiDrawContext& ctx, const UiGeometry& geo, const Texture* tex,
                                 std::vector<Vertex> verts, const std::vector<int>& indices);
};

}  // namespace eng
