#pragma once
#include "platform/engine/Component.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// A world object that can be tapped (on the board): a press and release within `radius`
// world units of its centre, not covered by UI, clicks it.
class Clickable : public Component {
 public:
  float radius = 0.5f;  // at scale 1; follows the object's scale
  bool interactable = true;
  UiEvent<> onClick;

  float WorldRadius() const;
  // Runs the click as a tap would; false when it cannot be used.
  bool Press();
};

}  // namespace eng
