#pragma once
#include <memory>

#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace eng {

// A picture centred on its object, turned with the object's world rotation and sized by its
// lossy scale: a texture of N pixels covers N / pixelsPerUnit world units at scale 1.
class SpriteRenderer : public Renderer {
 public:
  TextureRef sprite;
  Color color = Color::White();  // tint
  float pixelsPerUnit = 100;
  bool flipX = false;
  bool flipY = false;
  // Optional: its "_Color" multiplies the tint.
  std::shared_ptr<Material> material;

  // The size in world units at the object's current scale (zero without a sprite).
  Vec2 worldSize() const;
  void Draw(Graphics& g, const CameraView& view) override;
};

}  // namespace eng
