#include "modes/HelpStriker.h"

#include "mechanics/OfflineStrikerAnimator.h"
#include "modes/HelpManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Rigidbody2D.h"

namespace kel {

bool HelpStriker::AimAllowed() const {
  const HelpManager* help = HelpManager::instance;
  return help && help->isDragged;
}

void HelpStriker::OnArmed() {
  if (HelpManager* help = HelpManager::instance) help->HideDragDown();
}

void HelpStriker::Shoot() {
  isMoving = true;
  HideAim();
  if (strikerHandler) strikerHandler->SetStrikerMoving();
  if (ballCollider) {
    ballCollider->SetEnabled(true);
    ballCollider->SetTrigger(false);
  }
  // Like the pockets and the slider, the tutorial's shot is heard whatever the sound setting.
  if (eng::AudioSource* sound = shotSound()) sound->Play();
  eng::Rigidbody2D* rb = body();
  rb->SetVelocity(shotForce);
  if (rb->isKinematic()) rb->SetKinematic(false);
}

void HelpStriker::Update() {
  OfflineStriker::Update();
  eng::Rigidbody2D* rb = body();
  if (!isMoving || !rb || rb->velocity().Length() > 0) return;
  isMoving = false;
  if (HelpManager* help = HelpManager::instance) help->HelpComplete();
}

}  // namespace kel
