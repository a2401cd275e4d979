/*
 * Turns anchors, pivots and sizes into rectangles and maps to screen pixels. GeometryOf climbs
 * from an object to its canvas, then applies Compute from the top down, each result being the
 * parent of the next. Nothing is stored, so a change to any ancestor shows at the next call. The
 * canvas position methods build on the same geometry and convert at the canvas.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Canvas.h"

namespace eng {

std::array<Vec2, 4> UiGeometry::ScreenCorners() const {
  return {toScreen.Apply({rect.x, rect.y}), toScreen.Apply({rect.x + rect.w, rect.y}),
          toScreen.Apply({rect.x + rect.w, rect.y + rect.h}), toScreen.Apply({rect.x, rect.y + rect.h})};
}

RectF UiGeometry::ScreenBounds() const {
  auto c = ScreenCorners();
  // Takes the extremes of the corners, so a turned element gets an upright box larger than itself.
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool UiGeometry::ContainsScreenPoint(Vec2 px) const {
  Affine2D inv;
  // A map without an inverse contains no point.
  if (!toScreen.Invert(inv)) return false;
  return rect.Contains(inv.Apply(px));
}

void RectTransform::Stretch(float left, float top, float right, float bottom) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // With margins of 10 left and 30 right, the width is the parent's less 40 and the centre moves
  // by -10, which puts the edges at 10 and at the parent's width less 30.
  sizeDelta = {-(left + right), -(top + bottom)};
  anchoredPosition = {(left - right) * 0.5f, (top - bottom) * 0.5f};
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size) {
  anchorMin = anchorMax = pivot = anchor;
  anchoredPosition = position;
  sizeDelta = size;
}

Vec2 RectTransform::SizeIn(Vec2 parentSize) const {
  // Equal anchors leave sizeDelta as the whole size; anchors 0 and 1 in a parent 400 wide with
  // sizeDelta -40 give 360.
  return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
          (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

UiGeometry RectTransform::Compute(const UiGeometry& parent) const {
  const RectF& p = parent.rect;
  Vec2 size = SizeIn({p.w, p.h});
  Vec2 a0{p.x + anchorMin.x * p.w, p.y + anchorMin.y * p.h};
  Vec2 a1{p.x + anchorMax.x * p.w, p.y + anchorMax.y * p.h};
  Vec2 pivotAt{a0.x + (a1.x - a0.x) * pivot.x + anchoredPosition.x,
               a0.y + (a1.y - a0.y) * pivot.y + anchoredPosition.y};
  const Transform& t = gameObject()->transform;
  UiGeometry g;
  // Applied right to left: scale and turn happen about the pivot, then the pivot moves to its
  // place in the parent. Another order would scale or turn that offset too.
  g.toScreen = parent.toScreen * Affine2D::Translate(pivotAt) * Affine2D::Rotate(t.localRotation) *
               Affine2D::Scale({t.localScale.x, t.localScale.y});
  // The origin is the pivot: pivot 0.5 and width 100 run from -50 to 50.
  g.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  return g;
}

Canvas* CanvasOf(const GameObject* obj) {
  for (const GameObject* o = obj; o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

UiGeometry RectTransform::GeometryOf(const GameObject* obj) {
  std::vector<const GameObject*> chain;
  const Canvas* canvas = nullptr;
  for (const GameObject* o = obj; o; o = o->parent()) {
    // The canvas object stays out of the chain because RootGeometry already stands for it.
    if ((canvas = o->GetComponent<Canvas>())) break;
    chain.push_back(o);
  }
  UiGeometry g = canvas ? canvas->RootGeometry() : Canvas::ReferenceGeometry();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (auto* rt = (*it)->GetComponent<RectTransform>()) g = rt->Compute(g);
  return g;
}

Vec2 RectTransform::CanvasPosition() const {
  UiGeometry g = geometry();
  Vec2 px = g.toScreen.Apply({0, 0});
  Canvas* c = CanvasOf(gameObject());
  return c ? c->ScreenToCanvas(px) : px;
}

void RectTransform::SetCanvasPosition(Vec2 canvasPoint) {
  Canvas* c = CanvasOf(gameObject());
  Vec2 target = c ? c->CanvasToScreen(canvasPoint) : canvasPoint;
  Vec2 now = geometry().toScreen.Apply({0, 0});
  // Move in the parent's frame: the change of anchoredPosition maps through the parent's map.
  UiGeometry parent =
      gameObject()->parent() ? GeometryOf(gameObject()->parent()) : Canvas::ReferenceGeometry();
  Affine2D inv;
  if (!parent.toScreen.Invert(inv)) return;
  // The difference is in pixels and maps as a vector, so the parent's translation doesn't count.
  anchoredPosition += inv.ApplyVector(target - now);
}

}  // namespace eng
