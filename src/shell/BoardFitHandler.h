#pragma once
#include "platform/engine/Component.h"
#include "sim/BoardTunables.h"

// The camera fit of the board scenes (class AspectRationHandler).
// No scene fields: sits on any object of a board scene and sets the main camera's size.

namespace kel {

// Zooms the main camera so that the board fits the screen's shape: when its scene starts, and
// again whenever the window takes another size (dragged, turned, or resized by the window
// manager after it opened), since a fit for the old shape crops the board.
class AspectRationHandler : public eng::Component {
 public:
  // Half the width that must stay in view: the board, its frame and a sliver of backdrop, so that
  // the frame never touches the window's edge.
  static constexpr float kBoardHalfWidth = board::kHalfWidth + board::kFrameWidth + 0.06f;

  void Start() override;
  void Update() override;

  // The orthographic size for a screen of that width-over-height.
  static float SizeFor(float aspect);

 private:
  void Fit();

  int fittedWidth_ = 0, fittedHeight_ = 0;  // the screen the camera was last fitted to
};

}  // namespace kel
