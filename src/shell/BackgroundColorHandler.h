#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields: colorADelhi, colorADubai, colorALondon, colorAThailand, colorASydney, colorANewyork,
// colorA (any other city), colorB (every city). Sits on the board background, which carries an
// eng::GradientSprite whose topColorName / bottomColorName read "_ColorA" / "_ColorB" of its material.

namespace kel {

// Colours the board background for the city being played and sizes it for the screen's shape.
// Acts once, when its scene starts.
class BackgroundColorHandler : public eng::Component {
 public:
  static constexpr const char* COLOR_A = "_ColorA";
  static constexpr const char* COLOR_B = "_ColorB";

  eng::Color colorADelhi;
  eng::Color colorADubai;
  eng::Color colorALondon;
  eng::Color colorAThailand;
  eng::Color colorASydney;
  eng::Color colorANewyork;
  eng::Color colorA;
  eng::Color colorB;

  void Start() override;

  // The first gradient colour for a city value; anything that is not a city gets colorA.
  eng::Color ColorAFor(int city) const;
  // The background's scale for a screen of that width-over-height.
  static eng::Vec3 ScaleFor(float aspect);
};

}  // namespace kel
