#pragma once
#include "mechanics/OfflineStrikerAnimator.h"
#include "platform/engine/Ref.h"

namespace kel {

class MasterStrikeManager;

// The challenge's striker after a strike: once it and every piece stand still it glides back to
// the baseline centre (a second after it fell, if a pocket caught it) and the strike is counted.
// It never moves out or in. Scene field: manager (the scene's MasterStrikeManager; the registered
// one when left unset).
class MasterStrikeStrikerAnimator : public OfflineStrikerAnimator {
 public:
  eng::Ref<MasterStrikeManager> manager;

  void Start() override;

 protected:
  void StopTest() override;

 private:
  void MoveBackStrikerFromHole();
};

}  // namespace kel
