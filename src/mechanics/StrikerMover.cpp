#include "mechanics/StrikerMover.h"

#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "shell/LevelManager.h"

namespace kel {

void StrikerMover::Start() {
  const eng::Vec3 p = transform().position();
  end = {0, p.y, p.z};
  // A striker set in the scene rather than through SetStriker keeps the handle's design.
  if (striker && !scollider) BindParts(striker.get());
}

void StrikerMover::BindParts(eng::GameObject* strikerObject) {
  striker.reset(strikerObject);
  strikerCollider.reset();
  scollider.reset();
  if (!strikerObject) return;
  if (eng::GameObject* target = strikerObject->GetChild(0))
    strikerCollider.reset(target->GetComponent<eng::CircleCollider2D>());
  scollider.reset(strikerObject->GetComponent<eng::CircleCollider2D>());
}

void StrikerMover::SetStriker(eng::GameObject* strikerObject, int strikerIndex) {
  BindParts(strikerObject);
  LevelManager* settings = LevelManager::instance;
  auto* sprite = GetComponent<eng::SpriteRenderer>();
  if (!settings || !sprite || settings->strikers.empty()) return;
  // The index comes from the store: anything outside the list shows design 0.
  const auto count = static_cast<int>(settings->strikers.size());
  const int design = strikerIndex >= 0 && strikerIndex < count ? strikerIndex : 0;
  sprite->sprite = settings->strikers[static_cast<size_t>(design)];
}

void StrikerMover::AnimateStrikerHandlerToCenter() {
  animateStrikerDuration = 0;
  animateStriker = true;
}

bool StrikerMover::DragAllowed() const {
  const StrikerTurnHost* host = StrikerTurnHost::Current();
  return host && host->GetPlayerTurn();
}

eng::AudioSource* StrikerMover::slideSound() const { return GetComponent<eng::AudioSource>(); }

void StrikerMover::Update() {
  if (animateStrikerDuration > animateStrikerEndDuration) {
    animateStriker = false;
  } else if (animateStriker) {
    animateStrikerDuration += eng::Time::deltaTime();
    const eng::Vec3 p = transform().position();
    transform().SetPosition(p + (end - p) * std::min(1.f, animateStrikerDuration / 1.f));
  }

  eng::Camera* cam = eng::Camera::main();
  if (!cam) return;
  const eng::Vec2 world = cam->ScreenToWorldPoint(eng::Input::mousePosition()).xy();
  // A press on a panel or button over the board is the panel's, not the slider's.
  if (eng::Input::GetMouseButtonDown(0) && !eng::EventSystem::IsPointerOverUI()) Press(world);
  if (eng::Input::GetMouseButton(0) && isDragging && DragAllowed()) Drag(world);
  if (eng::Input::GetMouseButtonUp(0)) Release();
}

void StrikerMover::Press(eng::Vec2 world) {
  eng::Collider2D* hit = eng::Physics2D::OverlapPoint(world);
  if (hit && hit->gameObject()->name == gameObject()->name) {
    isDragging = true;
    // The same touch must not start an aim on the striker.
    if (strikerCollider) strikerCollider->SetEnabled(false);
  } else {
    isDragging = false;
  }
}

void StrikerMover::Drag(eng::Vec2 world) {
  const float x = eng::Clamp(world.x, leftEnd.x, rightEnd.x);
  transform().SetPosition({x, leftEnd.y, 0});
  const eng::Vec3 moved{x, strikerPosition.y, 0};
  if (striker) {
    striker->transform.SetPosition(moved);
    StrikerMoved(moved);
  }
  eng::AudioSource* sound = slideSound();
  if (sound && !sound->isPlaying() && eng::Vec3::Distance(moved, lastMovement) > 0) sound->Play();
  lastMovement = moved;
}

void StrikerMover::Release() {
  if (!strikerCollider) return;
  const bool wasDragging = isDragging;
  isDragging = false;
  strikerCollider->SetEnabled(true);
  eng::AudioSource* sound = slideSound();
  if (sound && sound->isPlaying()) sound->Stop();
  if (wasDragging) DragEnded();
}

}  // namespace kel
