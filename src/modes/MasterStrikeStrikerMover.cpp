/*
 * Ties the slider to the manager's canMoveStriker; without a manager nothing slides.
 */
#include "modes/MasterStrikeStrikerMover.h"

#include "modes/MasterStrikeManager.h"

namespace kel {

bool MasterStrikeStrikerMover::DragAllowed() const {
  const MasterStrikeManager* m = MasterStrikeManager::Instance;
  return m && m->CanMoveStriker();
}

}  // namespace kel
