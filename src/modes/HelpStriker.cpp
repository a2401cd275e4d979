/*
 * Drives the tutorial's shot from release to rest: Shoot raises isMoving and pushes the body, and
 * the first Update that finds the body at zero speed lowers the flag and reports to HelpManager.
 */
#include "modes/HelpStriker.h"

#include "mechanics/OfflineStrikerAnimator.h"
#include "modes/HelpManager.h"
#include "platform/audio/AudioSource.h"
#include "mechanics/BoardBody.h"

namespace kel {

bool HelpStriker::AimAllowed() const {
  const HelpManager* help = HelpManager::instance;
  // Without a registered HelpManager the striker cannot be aimed.
  return help && help->isDragged;
}

void HelpStriker::OnArmed() {
  if (HelpManager* help = HelpManager::instance) help->HideDragDown();
}

void HelpStriker::Shoot() {
  isMoving = true;
  HideAim();
  if (strikerHandler) {
    strikerHandler->SetStrikerMoving();
    strikerHandler->GlidesCut();
  }
  // Like the pockets and the slider, the tutorial's shot is heard whatever the sound setting.
  if (eng::AudioSource* sound = shotSound()) sound->Play();
  if (BoardBody* rb = body()) rb->Shoot(shotForce);
}

void HelpStriker::Update() {
  OfflineStriker::Update();
  BoardBody* rb = body();
  if (!isMoving || !rb || rb->velocity().Length() > 0) return;
  // Lowered before the report, so a resting striker reports once per shot, not every frame.
  isMoving = false;
  if (HelpManager* help = HelpManager::instance) help->HelpComplete();
}

}  // namespace kel
