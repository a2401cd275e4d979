#pragma once
#include "platform/engine/Math.h"

namespace eng {

struct PointerEventData {
  Vec2 position;       // screen pixels
  Vec2 pressPosition;  // where the press began
  Vec2 delta;          // movement since the previous frame
  bool dragging = false;
};

// Implemented by components that take the pointer: the press goes to the nearest object,
// from the one hit up through its parents, that has one.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  // Up over the same handler that took the down.
  virtual void OnPointerClick(const PointerEventData&) {}
};

}  // namespace eng
