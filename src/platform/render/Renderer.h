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
  // Draws without changing any game state.
  virtual void Draw(Graphics& g, const CameraView& view) = 0;
  uint64_t creationIndex() const { return creationIndex_; }

 private:
  uint64_t creationIndex_;
};

}  // namespace eng
