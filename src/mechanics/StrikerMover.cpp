#include "mechanics/StrikerMover.h"

#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/StrikerTurnHost.h"
#include "mechanics/TouchTarget.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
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
    strikerCollider.reset(target->GetComponent<TouchTarget>());
  scollider.reset(strikerObject->GetComponent<BoardBody>());
  strikerView.reset(strikerObject->GetComponent<eng::net::NetworkView>());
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

bool StrikerMover::SlideTo(float x) {
  if (!DragAllowed()) return false;
  Drag({x, leftEnd.y});
  return true;
}

bool StrikerMover::DragAllowed() const {
  const BoardView* board = scollider ? scollider->board() : BoardView::Of(engine());
  const StrikerTurnHost* host = board ? board->host() : nullptr;
  if (!host || !host->GetPlayerTurn()) return false;
  // A networked handle moves its striker only while it waits on its baseline to be shot.
  if (strikerView) return striker && scollider && !scollider->solid();
  return true;
}

void StrikerMover::StrikerMoved(eng::Vec3 position) {
  if (!strikerView || position == lastMovement) return;
  if (auto* client = engine().Get<eng::net::RoomClient>())
    client->RaiseEvent(MOVE_STRIKER, eng::net::Value(eng::net::Value::Array{eng::net::Value(position)}));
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
  // A handle switched off under a held drag (the turn passed) lets go of its striker.
  if (isDragging && !Touchable()) Release();
  if (eng::Input::GetMouseButton(0) && isDragging && DragAllowed()) Drag(world);
  if (eng::Input::GetMouseButtonUp(0)) Release();
}

bool StrikerMover::Touchable() const {
  const auto* handle = GetComponent<TouchTarget>();
  return handle && handle->isActiveAndEnabled();
}

void StrikerMover::Press(eng::Vec2 world) {
  const auto* handle = GetComponent<TouchTarget>();
  if (handle && handle->Contains(world)) {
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
    // Placing is not a motion: the striker stands there at once.
    if (scollider)
      scollider->SetPosition(moved);
    else
      striker->transform.SetPosition(moved);
    StrikerMoved(moved);
  }
  eng::AudioSource* sound = slideSound();
  if (sound && !sound->isPlaying() && eng::Vec3::Distance(moved, lastMovement) > 0) sound->Play();
  lastMovement = moved;
}

void StrikerMover::Release() {
  const bool wasDragging = isDragging;
  isDragging = false;
  if (!strikerCollider) return;
  strikerCollider->SetEnabled(true);
  eng::AudioSource* sound = slideSound();
  if (sound && sound->isPlaying()) sound->Stop();
  if (wasDragging) DragEnded();
}

}  // namespace kel
