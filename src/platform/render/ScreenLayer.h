#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/render/Graphics.h"

namespace eng {

// Something drawn in screen space over the world (the UI canvas). The renderer draws every
// active and enabled layer after the world, lowest sortOrder first (then creation order).
class ScreenLayer : public Component {
 public:
  ScreenLayer();
  ~ScreenLayer() override;
  int sortOrder = 0;
  virtual void DrawScreen(Graphics& g) = 0;
  uint64_t creationIndex() const { return creationIndex_; }

 private:
  uint64_t creationIndex_;
};

}  // namespace eng
