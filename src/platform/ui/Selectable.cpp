/*
 * Tints a control's graphic by whether it can be used and whether it is held. Pointer down sets
 * pressed_, pointer up or disabling clears it, and RefreshTint turns the state into a colour.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/CanvasGroup.h"

namespace eng {

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic.reset(GetComponent<Graphic>());
  RefreshTint();
}

void Selectable::OnDisable() {
  // Otherwise a control disabled while held would come back looking pressed.
  pressed_ = false;
  RefreshTint();
}

void Selectable::OnPointerDown(const PointerEventData&) {
  if (!IsInteractable()) return;
  pressed_ = true;
  RefreshTint();  // the press shows in this very frame
}

void Selectable::OnPointerUp(const PointerEventData&) {
  pressed_ = false;
  RefreshTint();
}

void Selectable::RefreshTint() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  if (!IsInteractable())
    g->stateTint = disabledColor;
  else
    g->stateTint = pressed_ ? pressedColor : normalColor;
}

}  // namespace eng
