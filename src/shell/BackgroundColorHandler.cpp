/*
 * Sets the background's scale from the main camera's aspect, then writes two colours into its
 * gradient material, once at scene start. The two steps are independent: without a camera the
 * scale stays as it was, and without a GradientSprite only the colours are skipped.
 */
#include "shell/BackgroundColorHandler.h"

#include <memory>

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GradientSprite.h"
#include "shell/LevelManager.h"

namespace kel {

eng::Color BackgroundColorHandler::ColorAFor(int city) const {
  switch (city) {
    case DELHI:
      return colorADelhi;
    case DUBAI:
      return colorADubai;
    case LONDON:
      return colorALondon;
    case THAILAND:
      return colorAThailand;
    case SYDNEY:
      return colorASydney;
    case NEWYORK:
      return colorANewyork;
    default:
      return colorA;
  }
}

eng::Vec3 BackgroundColorHandler::ScaleFor(float aspect) {
  if (aspect < 0.5f) return {10, 20, 1};
  // Only exactly 0.5 lands here: 1080 x 2160 gives 9 by 18, while 1080 x 1920 (0.5625) gets 10 by
  // 16.
  if (aspect == 0.5f) return {9, 18, 1};
  if (aspect < 0.75f) return {10, 16, 1};
  return {12, 16, 1};
}

void BackgroundColorHandler::Start() {
  if (eng::Camera* cam = eng::Camera::main()) transform().localScale = ScaleFor(cam->aspect());

  auto* picture = GetComponent<eng::GradientSprite>();
  if (!picture) return;
  // The material is shared on purpose: whatever else draws with it takes the city's colours too.
  if (!picture->material) picture->material = std::make_shared<eng::Material>("Background");
  // With no LevelManager the city is -1, which matches no case, so ColorAFor falls back to colorA.
  int city = LevelManager::instance ? static_cast<int>(LevelManager::instance->city) : -1;
  picture->material->SetColor(COLOR_A, ColorAFor(city));
  picture->material->SetColor(COLOR_B, colorB);
}

}  // namespace kel
