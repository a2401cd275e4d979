/*
 * Adds a handler to the Animator's end-of-animation callback and passes a matching end on to
 * whichever managers are set; the callback held before runs first.
 */
#include "shell/CurtainAnimator.h"

#include "match/CarromGameManager.h"
#include "match/OfflineGameManager.h"
#include "platform/anim/Animator.h"

namespace kel {

void CurtainAnimator::Awake() {
  auto* anim = GetComponent<eng::Animator>();
  if (!anim) return;
  // Keep whatever else listens for the curtain's animations.
  auto before = anim->onAnimationEnd;
  // The Animator keeps the handler, so it tests a Ref rather than relying on a bare this.
  eng::Ref<CurtainAnimator> self(this);
  anim->onAnimationEnd = [before, self](const std::string& state) {
    if (before) before(state);
    if (self && (self->closedState.empty() || state == self->closedState)) self->CurtainClosed();
  };
}

void CurtainAnimator::CurtainClosed() {
  if (manager) manager->CurtainClosed();
  if (offlinemanager) offlinemanager->CurtainClosed();
}

}  // namespace kel
