#pragma once
#include "platform/engine/Component.h"

namespace kel {

// The grip of a powdered board on a piece or striker sliding over it: a constant slowing each
// physics step (rolling resistance) that stops the body dead once it would reverse, or once it
// is slower than the stop speed. A body left to Box2D's damping alone creeps for many seconds,
// and a shot is only judged once everything stands exactly still.
class BoardFriction : public eng::Component {
 public:
  float deceleration;  // units/s^2
  float stopSpeed;     // units/s

  BoardFriction();
  void FixedUpdate() override;
};

}  // namespace kel
