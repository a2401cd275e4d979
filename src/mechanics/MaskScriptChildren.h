#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace eng {
class Collider2D;
}

namespace kel {

class OfflineStriker;

// On each aiming dot (with a trigger collider): tells the dot set's own striker when the dot
// lies over an obstacle, so the line can end there. The striker binds its dots when the scene
// starts; an unbound dot finds the striker whose trajectoryDots is its parent.
class MaskScriptChildren : public eng::Component {
 public:
  eng::Ref<OfflineStriker> striker;

  void OnTriggerStay2D(eng::Collider2D* other) override;
  void OnTriggerExit2D(eng::Collider2D* other) override;

 private:
  OfflineStriker* Owner();
};

}  // namespace kel
