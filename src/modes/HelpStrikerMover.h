#pragma once
#include "mechanics/StrikerMover.h"
#include "platform/engine/Ref.h"

namespace kel {

class HelpManager;

// The tutorial's slider handle: slides the striker like the match's handle, with no turn to wait
// for, and tells the tutorial when the handle is held (every drag frame) and let go.
// Scene fields: those of StrikerMover (with `striker` set) and helpManager.
class HelpStrikerMover : public StrikerMover {
 public:
  eng::Ref<HelpManager> helpManager;

  void Start() override;

 protected:
  bool DragAllowed() const override { return true; }
  void StrikerMoved(eng::Vec3 position) override;
  void DragEnded() override;
};

}  // namespace kel
