#pragma once
#include "platform/engine/Component.h"

// The camera fit of the board scenes (class AspectRationHandler).
// No scene fields: sits on any object of a board scene and sets the main camera's size.

namespace kel {

// Zooms the main camera so that the board fits the screen's shape. Acts once, when its scene starts.
class AspectRationHandler : public eng::Component {
 public:
  // Half the board's width, frame included, that must stay in view.
  static constexpr float kBoardHalfWidth = 2.7f;

  void Start() override;

  // The orthographic size for a screen of that width-over-height.
  static float SizeFor(float aspect);
};

}  // namespace kel
