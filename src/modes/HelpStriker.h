#pragma once
#include "mechanics/OfflineStriker.h"

namespace kel {

// The tutorial's aim and shoot: as on a shared device, except that the striker cannot be grabbed
// before the player has taken hold of the slider handle once, arming the pull hides the pull-down
// hint, and the striker judges the end of its own shot: once it rests, the tutorial is complete.
// No turn flag and no piece is waited for. The scene gives this striker no animator: nothing
// glides it back, and a striker caught in a pocket stays there.
class HelpStriker : public OfflineStriker {
 public:
  bool isMoving = false;  // shot and not yet at rest

  void Update() override;

 protected:
  bool AimAllowed() const override;
  void OnArmed() override;
  bool CanShoot() const override { return canStrike; }
  void Shoot() override;
};

}  // namespace kel
