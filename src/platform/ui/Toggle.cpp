/*
 * Keeps an on/off value and enables its graphic to match, before any listener hears of the change.
 */
#include "platform/ui/Toggle.h"

namespace eng {

void Toggle::Awake() {
  Selectable::Awake();
  Show();
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  Show();
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

bool Toggle::Press() {
  // A refused press leaves the value alone and notifies nobody.
  if (!IsInteractable()) return false;
  SetIsOn(!isOn_);
  return true;
}

void Toggle::Show() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

}  // namespace eng
