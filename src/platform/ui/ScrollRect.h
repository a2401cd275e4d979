#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// A vertical scroll view: dragging on it slides `content` (anchored at the view's top, pivot at
// its top) up and down within the view. The view carries a Mask so the rows outside are not
// drawn or pressed.
class ScrollRect : public Component, public PointerHandler {
 public:
  Ref<RectTransform> content;
  // Called with the view when a drag on it ends.
  UiEvent<const GameObject*> onEndDrag;

  // How far the content is scrolled down, in canvas units: 0 at the top.
  float offset() const;
  void SetOffset(float units);
  float MaxOffset() const;

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;
  void Update() override;

 private:
  bool pressed_ = false;
  bool dragged_ = false;
  Vec2 pressAt_{};
  float offsetAtPress_ = 0;
};

}  // namespace eng
