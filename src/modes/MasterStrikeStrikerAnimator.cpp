#include "modes/MasterStrikeStrikerAnimator.h"

#include "modes/MasterStrikeManager.h"
#include "platform/engine/Log.h"
#include "platform/physics/CircleCollider2D.h"

namespace kel {

void MasterStrikeStrikerAnimator::Start() {
  OfflineStrikerAnimator::Start();
  if (!manager) manager.reset(MasterStrikeManager::Instance);
}

void MasterStrikeStrikerAnimator::StopTest() {
  MasterStrikeManager* m = manager.get();
  if (!isMoving || !m || !m->AllPucksStopped() || !StrikerAtRest()) return;
  isMoving = false;
  auto* collider = GetComponent<eng::CircleCollider2D>();
  if (collider && collider->enabled()) {
    eng::Log::Info("Ball stopped");
    collider->SetTrigger(true);
    MoveBackStriker();
  } else {
    // A striker in a pocket costs its strike and nothing more.
    eng::Log::Info("Ball stopped inside hole");
    Invoke("MoveBackStrikerFromHole", kCaughtWait, [this] { MoveBackStrikerFromHole(); });
  }
  m->SetPlayerReward();
  m->FinishedChance();
  m->IsMasterStrikeOver();
}

void MasterStrikeStrikerAnimator::MoveBackStrikerFromHole() {
  ResetStrikerColor();
  MoveBackStriker();
}

}  // namespace kel
