#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/render/CameraView.h"
#include "platform/render/Graphics.h"

namespace eng {

// Something drawn in the world through the main camera: sprites, gradients, particles.
// Lower sortingOrder is drawn first; ties go by creation order.
class Renderer : public Component {
 public:
  Renderer();
  ~Renderer() override;
  int sortingOrder = 0;
  // Stays put behind everything else (a backdrop, the board): the renderers that lead the draw
  // order with this set are drawn as the frame's static layer (Graphics::BeginStaticLayer).
  bool staticLayer = false;
  // Draws without changing any game state.
  virtual void Draw(Graphics& g, const CameraView& view) = 0;
  uint64_t creationIndex() const { return creationIndex_; }

 private:
  uint64_t creationIndex_;
};

}  // namespace eng
