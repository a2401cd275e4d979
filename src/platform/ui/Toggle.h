#pragma once
#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// An on/off switch; `graphic` (the check mark) is drawn only while on.
class Toggle : public Selectable {
 public:
  Ref<Graphic> graphic;
  UiEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Notifies only on a change.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  // A tap: flips the value.
  bool Press();
  void OnPointerClick(const PointerEventData&) override { Press(); }
  void Awake() override;

 private:
  void Show();
  bool isOn_ = true;
};

}  // namespace eng
