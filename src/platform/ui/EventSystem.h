#pragma once
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerHandler.h"

namespace eng {

class Graphic;
class InputField;
class Clickable;
class Input;

// Routes the pointer to the UI: a press goes to the top-most raycast target under it (higher
// canvas sortOrder first, later siblings above earlier ones); an up over the same handler
// clicks it. Presses on no UI go to the world's Clickables, through the main camera.
class EventSystem {
 public:
  // The event system of the current engine's UiSystem; null without one.
  static EventSystem* current();
  // Whether the pointer is over a raycast target now (world input ignores such presses).
  static bool IsPointerOverUI();

  // The top-most raycast target at a screen point, or null.
  Graphic* Raycast(Vec2 px) const;
  bool IsOverUI(Vec2 px) const { return Raycast(px) != nullptr; }

  // The field that takes typed text; one at a time. Null ends editing.
  void SetFocus(InputField* field);
  InputField* focus() const { return focus_.get(); }

  void Process(Engine& engine, const Input& input);

 private:
  void PointerDown(Engine& engine, Vec2 px);
  void PointerUp(Engine& engine, Vec2 px);

  Ref<Component> pressed_;  // the handler that took the current press
  Ref<Clickable> pressedClickable_;
  Ref<InputField> focus_;
  Vec2 pressPosition_{};
  bool pressing_ = false;
  bool dragging_ = false;
};

// The UI's hook into the frame: pointer events before Update.
class UiSystem : public Subsystem {
 public:
  EventSystem events;
  void OnPreUpdate() override;
};

}  // namespace eng
