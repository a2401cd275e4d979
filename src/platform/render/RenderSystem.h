#pragma once
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/Graphics.h"

namespace eng {

class Renderer;
class ScreenLayer;

// Draws a frame: the world through the main camera, then the screen layers. Changes no state.
class RenderSystem : public Subsystem {
 public:
  explicit RenderSystem(Engine& engine) : engine_(engine) {}

  Color backgroundWithoutCamera = Color::Hex(0x1e1e1e);
  void Render(Graphics& g);

 private:
  Engine& engine_;
  std::vector<Renderer*> world_;
  std::vector<ScreenLayer*> layers_;
};

}  // namespace eng
