#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/input/Input.h"

namespace eng {

namespace {
// Pointer movement, in pixels, before a press counts as a drag (as the event system's).
constexpr float kDragThreshold = 10;
}  // namespace

float ScrollRect::MaxOffset() const {
  if (!content) return 0;
  const UiGeometry view = RectTransform::GeometryOf(gameObject());
  const float contentHeight = content->SizeIn({view.rect.w, view.rect.h}).y;
  return std::max(0.f, contentHeight - view.rect.h);
}

float ScrollRect::offset() const { return content ? -content->anchoredPosition.y : 0; }

void ScrollRect::SetOffset(float units) {
  if (content) content->anchoredPosition.y = -std::clamp(units, 0.f, MaxOffset());
}

void ScrollRect::OnPointerDown(const PointerEventData& e) {
  pressed_ = true;
  dragged_ = false;
  pressAt_ = e.position;
  offsetAtPress_ = offset();
}

void ScrollRect::OnPointerUp(const PointerEventData&) {
  pressed_ = false;
  if (dragged_) onEndDrag.Invoke(gameObject());
  dragged_ = false;
}

void ScrollRect::Update() {
  if (!content) return;
  if (pressed_ && Input::GetMouseButton(0)) {
    const Vec2 at = Input::mousePosition();
    if (Vec2::Distance(at, pressAt_) > kDragThreshold) dragged_ = true;
    if (dragged_) {
      // Screen pixels to canvas units: the view's own scale on screen.
      const float scale =
          std::sqrt(std::fabs(RectTransform::GeometryOf(gameObject()).toScreen.Determinant()));
      if (scale > 0) SetOffset(offsetAtPress_ - (at.y - pressAt_.y) / scale);
      return;
    }
  }
  // Content that shrank (a shorter list) never leaves the view scrolled past its end.
  if (offset() > MaxOffset() || offset() < 0) SetOffset(offset());
}

}  // namespace eng
