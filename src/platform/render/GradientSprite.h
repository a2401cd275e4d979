#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace eng {

// A rectangle filled with a vertical two-colour gradient read from its material every frame,
// so recolouring the material recolours every user at once. With a sprite, the picture is
// tinted by the gradient (a pattern that takes the colours).
class GradientSprite : public Renderer {
 public:
  std::shared_ptr<Material> material;
  std::string topColorName = "_TopColor";
  std::string bottomColorName = "_BottomColor";
  Color color = Color::White();  // multiplies both ends
  TextureRef sprite;             // optional
  float pixelsPerUnit = 100;     // with a sprite: its size, as for SpriteRenderer
  Vec2 size{1, 1};               // without a sprite: world units at scale 1

  Color topColor() const;
  Color bottomColor() const;
  void Draw(Graphics& g, const CameraView& view) override;

 private:
  void UpdateRamp(Color first, Color last, bool vertical);

  std::vector<Vertex> verts_;
  std::vector<int> indices_;
  TextureRef ramp_;  // the two colours as a strip of texels, remade when they change
  Color rampFirst_, rampLast_;
  bool rampVertical_ = true;
};

}  // namespace eng
