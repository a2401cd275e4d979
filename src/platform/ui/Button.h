#pragma once
#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace eng {

class Button : public Selectable {
 public:
  UiEvent<> onClick;
  // False: a press that turned into a drag is no click (a swipe across a strip of buttons).
  bool clickAfterDrag = true;

  // Runs the click as a tap would; false (and nothing runs) when the button cannot be used.
  bool Press();
  void OnPointerClick(const PointerEventData& e) override {
    if (e.dragging && !clickAfterDrag) return;
    Press();
  }
};

inline bool Button::Press() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace eng
