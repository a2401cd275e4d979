#pragma once
#include "mechanics/StrikerMover.h"

namespace kel {

// The challenge's baseline slider: it may slide whenever the challenge lets the striker move
// (not while a strike is still rolling).
class MasterStrikeStrikerMover : public StrikerMover {
 protected:
  bool DragAllowed() const override;
};

}  // namespace kel
