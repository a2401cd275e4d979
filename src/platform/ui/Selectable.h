#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandler.h"

namespace eng {

// Base of the controls: interactable state and the tint of its target graphic (pressed at
// once while held, dimmed when not interactable).
class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // the graphic on the same object when not set
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // Interactable, active and enabled, and no CanvasGroup above says otherwise.
  bool IsInteractable() const;
  bool isPressed() const { return pressed_; }

  void Awake() override;
  void Update() override { RefreshTint(); }
  void OnDisable() override;
  void OnPointerDown(const PointerEventData&) override;
  void OnPointerUp(const PointerEventData&) override;
  void RefreshTint();

 private:
  bool pressed_ = false;
};

}  // namespace eng
