#include "mechanics/OfflineStrikerAnimator.h"

#include <algorithm>

#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"

namespace kel {

void OfflineStrikerAnimator::Start() {
  if (!restPositionTop) restPositionTop.reset(engine().FindAny("RestPositionTop"));
  if (!restPositionBottom) restPositionBottom.reset(engine().FindAny("RestPositionBottom"));
}

eng::Vec3 OfflineStrikerAnimator::outPosition() const {
  const eng::GameObject* rest = isMasterPlayer ? restPositionBottom.get() : restPositionTop.get();
  // Without its rest point the striker stays where it is.
  return rest ? rest->transform.position() : gameObject()->transform.position();
}

void OfflineStrikerAnimator::Update() {
  auto* collider = GetComponent<eng::CircleCollider2D>();
  StrikerTurnHost* host = StrikerTurnHost::Current();

  if (animateStriker && animateStrikerElapsed > kGlideSeconds) {
    animateStriker = false;
    if (collider) collider->SetEnabled(true);
    if (host) host->SetPlayerTurn(true);
  }
  if (animateStrikerOut && animateStrikerOutElapsed > kGlideSeconds) {
    animateStrikerOut = false;
    animateStriker = false;
    if (collider) collider->SetEnabled(true);
  }
  if (animateStrikerIn && animateStrikerInElapsed > kGlideSeconds) {
    animateStrikerIn = false;
    if (host) host->SetPlayerTurn(true);
  }

  Glide(animateStriker, animateStrikerElapsed, baselineCentre());
  Glide(animateStrikerOut, animateStrikerOutElapsed, outPosition());
  Glide(animateStrikerIn, animateStrikerInElapsed, baselineCentre());

  StopTest();

  if (StrikerAtRest())
    if (auto* sound = GetComponent<eng::AudioSource>(); sound && sound->isPlaying()) sound->Stop();
}

void OfflineStrikerAnimator::Glide(bool active, float& elapsed, eng::Vec3 target) {
  if (!active) return;
  elapsed += eng::Time::deltaTime();
  const eng::Vec3 p = transform().position();
  transform().SetPosition(p + (target - p) * std::min(1.f, elapsed / kGlideSeconds));
}

bool OfflineStrikerAnimator::StrikerAtRest() const {
  auto* rb = GetComponent<eng::Rigidbody2D>();
  return !rb || rb->velocity().Length() <= 0;
}

void OfflineStrikerAnimator::StopTest() {
  if (!isMoving) return;
  StrikerTurnHost* host = StrikerTurnHost::Current();
  if (host && !host->PiecesAtRest()) return;
  if (!StrikerAtRest()) return;
  isMoving = false;
  auto* collider = GetComponent<eng::CircleCollider2D>();
  if (collider && collider->enabled()) {
    eng::Log::Info("Ball stopped");
    collider->SetTrigger(true);
    if (host) host->RoundComplete(2);
  } else {
    eng::Log::Info("Ball stopped inside hole");
    Invoke("HandleRoundComplete", kCaughtWait, [this] { HandleRoundComplete(); });
  }
}

void OfflineStrikerAnimator::HandleRoundComplete() {
  ResetStrikerColor();
  MoveStrikerOut();
  if (StrikerTurnHost* host = StrikerTurnHost::Current()) host->RoundComplete(2);
}

void OfflineStrikerAnimator::MoveBackStriker() {
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
  if (auto* rb = GetComponent<eng::Rigidbody2D>()) rb->SetVelocity({0, 0});
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->SetTrigger(true);
  animateStrikerElapsed = 0;
  animateStriker = true;
}

void OfflineStrikerAnimator::MoveStrikerOut() {
  animateStrikerOutElapsed = 0;
  animateStrikerOut = true;
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->SetTrigger(true);
  eng::Log::Info("moving striker out");
}

void OfflineStrikerAnimator::MoveStrikerIn() {
  animateStrikerInElapsed = 0;
  animateStrikerIn = true;
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->SetTrigger(true);
}

void OfflineStrikerAnimator::EnableOrDisableCollider(bool state) {
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->SetTrigger(state);
}

void OfflineStrikerAnimator::ResetStrikerColor() {
  if (auto* rb = GetComponent<eng::Rigidbody2D>()) rb->SetConstraints(eng::RigidbodyConstraints2D::None);
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
}

}  // namespace kel
