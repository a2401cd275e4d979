#pragma once
#include "platform/engine/Component.h"

// No scene fields: the screen stays awake while this object is on.

namespace kel {

// Keeps the screen from dimming or sleeping while its object is on; switched off, the phone's own
// sleep setting applies again.
class ScreenManager : public eng::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace kel
