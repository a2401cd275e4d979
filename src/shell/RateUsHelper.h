#pragma once
#include "platform/engine/Component.h"

namespace eng {
class GameObject;
}

namespace kel {

// Opens the menu's rate prompt when the menu starts, if LevelManager allows it now.
class RateUsHelper : public eng::Component {
 public:
  eng::GameObject* rateUsPanel = nullptr;
  void Start() override;
};

}  // namespace kel
