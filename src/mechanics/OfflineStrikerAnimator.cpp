/*
 * Runs the striker between shots by polling flags once a frame. A move call raises one of three
 * glide flags and hands the target to the board body; Update later finds the body no longer
 * gliding, clears the flag and, for the two glides that end on the baseline, gives the player the
 * turn through the host. After a shot, isMoving arms StopTest, which waits for rest and then
 * reports the round. Body, board and host are looked up afresh and may each be absent.
 */
#include "mechanics/OfflineStrikerAnimator.h"

#include <algorithm>

#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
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

BoardBody* OfflineStrikerAnimator::body() const { return GetComponent<BoardBody>(); }

namespace {
// The host of the striker's own board.
StrikerTurnHost* HostOf(const BoardBody* b) {
  const BoardView* board = b ? b->board() : nullptr;
  return board ? board->host() : nullptr;
}
}  // namespace

bool OfflineStrikerAnimator::GlideOver(bool active) const {
  if (!active) return false;
  const BoardBody* b = body();
  // No body counts as arrived, so a flag raised without one is cleared on the next Update instead
  // of staying set for good.
  return !b || !b->gliding();
}

void OfflineStrikerAnimator::Update() {
  BoardBody* b = body();
  StrikerTurnHost* host = HostOf(b);

  // A glide's end falls on the board's step, where it arrived exactly on its target.
  if (GlideOver(animateStriker)) {
    animateStriker = false;
    if (b) b->SetInPlay(true);
    if (host) host->SetPlayerTurn(true);
  }
  if (GlideOver(animateStrikerOut)) {
    animateStrikerOut = false;
    animateStriker = false;
    // A striker caught in a pocket comes this way with its in-play state off, so it is restored
    // here; no turn is given, as the striker now lies at its rest point.
    if (b) b->SetInPlay(true);
  }
  if (GlideOver(animateStrikerIn)) {
    animateStrikerIn = false;
    if (host) host->SetPlayerTurn(true);
  }
  Follow(animateStriker, animateStrikerElapsed);
  Follow(animateStrikerOut, animateStrikerOutElapsed);
  Follow(animateStrikerIn, animateStrikerInElapsed);

  StopTest();

  if (StrikerAtRest())
    if (auto* sound = GetComponent<eng::AudioSource>(); sound && sound->isPlaying()) {
      sound->Stop();
      SoundStopped();
    }
}

void OfflineStrikerAnimator::Follow(bool active, float& elapsed) {
  if (!active) return;
  if (const BoardBody* b = body()) elapsed = b->glideElapsed();
}

void OfflineStrikerAnimator::StartGlide(bool& flag, float& elapsed, eng::Vec3 target) {
  // The board glides a body to one target at a time: a new glide replaces the one under way.
  animateStriker = animateStrikerOut = animateStrikerIn = false;
  elapsed = 0;
  // The flag is a reference to one of the three just cleared, so it has to be raised after them.
  flag = true;
  if (BoardBody* b = body()) b->Glide(target);
}

void OfflineStrikerAnimator::GlidesCut() { animateStriker = animateStrikerOut = animateStrikerIn = false; }

bool OfflineStrikerAnimator::StrikerAtRest() const {
  const BoardBody* b = body();
  // The test is for exactly zero, not for slow: it relies on the board stopping a slow striker
  // dead.
  return !b || b->velocity().Length() <= 0;
}

void OfflineStrikerAnimator::StopTest() {
  if (!isMoving) return;
  StrikerTurnHost* host = HostOf(body());
  if (host && !host->PiecesAtRest()) return;
  if (!StrikerAtRest()) return;
  // Cleared before either branch, so one shot reports one round even while the wait for a caught
  // striker is still running.
  isMoving = false;
  BoardBody* b = body();
  if (b && b->inPlay()) {
    eng::Log::Info("Ball stopped");
    b->SetSolid(false);
    if (host) host->RoundComplete(2);
  } else {
    eng::Log::Info("Ball stopped inside hole");
    Invoke("HandleRoundComplete", kCaughtWait, [this] { HandleRoundComplete(); });
  }
}

void OfflineStrikerAnimator::HandleRoundComplete() {
  ResetStrikerColor();
  MoveStrikerOut();
  // Comes after the way out has begun, so that a glide the host asks for in reply replaces that
  // one and not the other way round.
  if (StrikerTurnHost* host = HostOf(body())) host->RoundComplete(2);
}

void OfflineStrikerAnimator::MoveBackStriker() {
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
  if (BoardBody* b = body()) {
    b->SetVelocity({0, 0});
    b->SetSolid(false);
  }
  StartGlide(animateStriker, animateStrikerElapsed, baselineCentre());
}

void OfflineStrikerAnimator::MoveStrikerOut() {
  if (BoardBody* b = body()) b->SetSolid(false);
  StartGlide(animateStrikerOut, animateStrikerOutElapsed, outPosition());
  eng::Log::Info("moving striker out");
}

void OfflineStrikerAnimator::MoveStrikerIn() {
  if (BoardBody* b = body()) b->SetSolid(false);
  StartGlide(animateStrikerIn, animateStrikerInElapsed, baselineCentre());
}

void OfflineStrikerAnimator::EnableOrDisableCollider(bool state) {
  // The sense is inverted: true makes the striker pass through pieces, false makes it solid.
  if (BoardBody* b = body()) b->SetSolid(!state);
}

void OfflineStrikerAnimator::ResetStrikerColor() {
  if (BoardBody* b = body()) b->SetFrozen(false);
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
}

}  // namespace kel
