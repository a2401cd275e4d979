/*
 * Closes a strike: StopTest waits until everything rests, starts the striker's way back and has
 * the manager count the strike.
 */
#include "modes/MasterStrikeStrikerAnimator.h"

#include "modes/MasterStrikeManager.h"
#include "platform/engine/Log.h"
#include "mechanics/BoardBody.h"

namespace kel {

void MasterStrikeStrikerAnimator::Start() {
  OfflineStrikerAnimator::Start();
  if (!manager) manager.reset(MasterStrikeManager::Instance);
}

void MasterStrikeStrikerAnimator::StopTest() {
  MasterStrikeManager* m = manager.get();
  // isMoving is tested first because AllPucksStopped locks and unlocks the slider and must not run
  // between strikes.
  if (!isMoving || !m || !m->AllPucksStopped() || !StrikerAtRest()) return;
  isMoving = false;
  BoardBody* b = body();
  if (b && b->inPlay()) {
    eng::Log::Info("Ball stopped");
    b->SetSolid(false);
    MoveBackStriker();
  } else {
    // A striker in a pocket costs its strike and nothing more.
    eng::Log::Info("Ball stopped inside hole");
    Invoke("MoveBackStrikerFromHole", kCaughtWait, [this] { MoveBackStrikerFromHole(); });
  }
  // Runs in this same call, without waiting for the move back from a pocket.
  m->SetPlayerReward();
  m->FinishedChance();
  m->IsMasterStrikeOver();
}

void MasterStrikeStrikerAnimator::MoveBackStrikerFromHole() {
  ResetStrikerColor();
  MoveBackStriker();
}

}  // namespace kel
