/*
 * Fits a fixed-size reference canvas onto the current screen and draws the object tree below it,
 * depth first. DrawScreen builds the root geometry and draw context, and DrawNode takes both down
 * the tree: each RectTransform computes its geometry from its parent's, group alphas multiply, and
 * masks narrow the clip. The context is copied at each step, so an alpha change reaches only that
 * object's subtree. The clip set on Graphics is shared, so it is put back after a masked subtree.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/render/Screen.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Mask.h"

namespace eng {

namespace {
// The smaller ratio wins, so the whole reference area stays visible. A 1080 x 2400 screen gives
// min(1, 1.25) = 1, and FitOffset then leaves 240 pixels above and below.
float FitScale() {
  return std::min(float(Screen::width) / Canvas::kReference.x, float(Screen::height) / Canvas::kReference.y);
}
Vec2 FitOffset() {
  float s = FitScale();
  return {(float(Screen::width) - Canvas::kReference.x * s) * 0.5f,
          (float(Screen::height) - Canvas::kReference.y * s) * 0.5f};
}

// No clip yet means unlimited, so `b` is taken whole. Rectangles that don't meet give a zero-sized
// one, not nullopt, which would lift the clipping.
std::optional<RectF> Intersect(std::optional<RectF> a, RectF b) {
  if (!a) return b;
  float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
  float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
  return RectF{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}
}  // namespace

float Canvas::scale() const { return FitScale(); }
Vec2 Canvas::offset() const { return FitOffset(); }
Vec2 Canvas::CanvasToScreen(Vec2 p) const { return offset() + p * scale(); }
Vec2 Canvas::ScreenToCanvas(Vec2 px) const {
  float s = scale();
  return s > 0 ? (px - offset()) / s : Vec2{};
}

UiGeometry Canvas::ReferenceGeometry() {
  UiGeometry g;
  // The right-hand map applies first: canvas units are scaled to pixels, then moved by the offset,
  // which is already in pixels.
  g.toScreen = Affine2D::Translate(FitOffset()) * Affine2D::Scale({FitScale(), FitScale()});
  g.rect = {0, 0, kReference.x, kReference.y};
  return g;
}

UiGeometry Canvas::RootGeometry() const { return ReferenceGeometry(); }

void Canvas::DrawScreen(Graphics& g) {
  UiDrawContext ctx{g, scale(), 1};
  UiGeometry root = RootGeometry();
  GameObject* self = gameObject();
  if (auto* group = self->GetComponent<CanvasGroup>(); group && group->enabled()) ctx.alpha *= group->alpha;
  for (auto& c : self->components())
    if (auto* gr = dynamic_cast<Graphic*>(c.get()); gr && gr->enabled()) gr->Draw(ctx, root);
  for (size_t i = 0; i < self->children().size(); ++i) DrawNode(self->children()[i], root, ctx, std::nullopt);
  g.SetClip(std::nullopt);
}

void Canvas::DrawNode(GameObject* obj, const UiGeometry& parent, UiDrawContext ctx,
                      std::optional<RectF> clip) {
  if (obj->destroyPending()) return;
  auto* group = obj->GetComponent<CanvasGroup>();
  if (group && !group->enabled()) group = nullptr;
  // A switched-off object is drawn only for its closing fade. Its group's own alpha still applies
  // below: closingAlpha 0.5 with alpha 0.8 draws at 0.4.
  if (!obj->activeSelf()) {
    if (!group || group->closingAlpha <= 0) return;
    ctx.alpha *= group->closingAlpha;
  }
  if (obj->GetComponent<Canvas>()) return;  // a nested canvas draws itself
  auto* rt = obj->GetComponent<RectTransform>();
  UiGeometry geo = rt ? rt->Compute(parent) : parent;
  if (group) ctx.alpha *= group->alpha;
  if (ctx.alpha <= 0) return;  // nothing below can show
  for (auto& c : obj->components())
    if (auto* gr = dynamic_cast<Graphic*>(c.get()); gr && gr->enabled()) gr->Draw(ctx, geo);
  std::optional<RectF> childClip = clip;
  auto* mask = obj->GetComponent<Mask>();
  if (mask && mask->enabled()) {
    // The mask limits only the children; the object's own graphics were drawn above under the
    // parent's clip.
    childClip = Intersect(clip, geo.ScreenBounds());
    ctx.g.SetClip(childClip);
  }
  for (size_t i = 0; i < obj->children().size(); ++i) DrawNode(obj->children()[i], geo, ctx, childClip);
  if (childClip != clip) ctx.g.SetClip(clip);
}

}  // namespace eng
