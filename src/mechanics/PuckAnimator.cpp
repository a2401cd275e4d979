/*
 * Moves a piece when a shot does not: back onto the board, out to a badge, or straight to the
 * place its owner sends. The return is left to the board body while Update watches for its end;
 * the badge flights move the transform frame by frame through Glide. The return and the score
 * flight share one target, so they must not overlap, while the queen's flight has its own target
 * and clock. Network calls pass an owner check and a value check before they reach AnimatePuck or
 * SyncPuck.
 */
#include "mechanics/PuckAnimator.h"

#include <algorithm>

#include "mechanics/BoardBody.h"
#include "mechanics/BoardEdge.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "mechanics/PeerValues.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"

namespace kel {

void PuckAnimator::Awake() {
  audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1;
  if (!pieceCollider) pieceCollider = GetComponent<BoardBody>();
  if (!source) source = GetComponent<eng::AudioSource>();
  if (!sprite) sprite = GetComponent<eng::SpriteRenderer>();
  RegisterCalls();
}

namespace {
bool FromOwner(const eng::net::MessageInfo& m, const char* call) {
  // A message that carries no view is refused as well, since its owner cannot be told.
  if (m.view && m.sender == m.view->Owner()) return true;
  eng::Log::Warn("piece: \"", call, "\" from actor ", m.sender, ", who does not own it: dropped");
  return false;
}

}  // namespace

void PuckAnimator::RegisterCalls() {
  auto* view = GetComponent<eng::net::NetworkView>();
  if (!view) return;
  view->RegisterRpc<eng::Vec3>("AnimatePuck", [this](const eng::net::MessageInfo& m, eng::Vec3 target) {
    if (!FromOwner(m, "AnimatePuck")) return;
    if (target != eng::Vec3{0, 0, 0}) {
      eng::Log::Warn("piece: \"AnimatePuck\" to a point that is not the board centre: dropped");
      return;
    }
    AnimatePuck(target);
  });
  view->RegisterRpc<eng::Vec3, eng::net::Vec4>(
      "SyncPuck", [this](const eng::net::MessageInfo& m, eng::Vec3 at, eng::net::Vec4 q) {
        if (!FromOwner(m, "SyncPuck")) return;
        float degrees = 0;
        // Both tests come before anything is applied: the position must be finite and within the
        // board's half width plus 0.01 on x and y, and degrees is filled in only for a finite
        // rotation.
        if (!peer::OnBoard(at) || !peer::ZDegrees(q, degrees)) {
          eng::Log::Warn("piece: \"SyncPuck\" off the board: dropped");
          return;
        }
        SyncPuck(at, degrees);
      });
}

// Applied as it stands: the shooting board is the one that counts.
void PuckAnimator::SyncPuck(eng::Vec3 position, float degrees) {
  if (sprite) sprite->color = eng::Color::White();
  BoardBody* body = pieceCollider;
  if (!body || !body->valid()) {
    transform().SetPosition(position);
    transform().SetRotation(degrees);
    return;
  }
  body->SetFrozen(false);
  // Speed or spin left from this device's own run of the shot would carry the piece away from the
  // place set below.
  body->SetVelocity({0, 0});
  body->SetSpin(0);
  body->SetPosition(position);
  transform().SetRotation(degrees);
  body->SetSolid(true);
  body->SetInPlay(true);
}

void PuckAnimator::AnimatePuck(eng::Vec3 target) {
  AudioManager::Play(AudioManager::PLAY_STRIKER_DRAG);
  transform().localScale = {0.45f, 0.45f, 0.45f};
  if (sprite) sprite->color = eng::Color::White();
  end = target;
  animateStriker = true;
  animateStrikerTime = 0;
  if (BoardBody* body = pieceCollider) {
    // Out of play while it glides: it touches nothing on the way.
    body->SetFrozen(false);
    body->SetVelocity({0, 0});
    body->SetSpin(0);
    body->SetSolid(false);
    body->SetInPlay(false);
    body->Glide(target);
  }
}

void PuckAnimator::AnimatePuckToScore(eng::Vec3 badge) {
  transform().localScale = {0.6f, 0.6f, 0.6f};
  if (sprite) sprite->color = eng::Color::White();
  end = badge;
  animatePuck = true;
  animatePuckTime = 0;
}

void PuckAnimator::AnimateQueen(eng::Vec3 badge) {
  queenend = {badge.x, badge.y, 0};
  animateQueenPuck = true;
  animateQueenPuckTime = 0;
}

void PuckAnimator::Glide(float& elapsed, eng::Vec3 target) {
  elapsed += eng::Time::deltaTime();
  eng::Vec3 p = transform().position();
  // The fraction is taken of the way still left, not of the whole way, so the steps compound. With
  // frames of 0.1 s the first covers 0.1 of the distance, the second 0.2 of the remaining 0.9
  // (0.28 in all), the third 0.3 of the remaining 0.72 (about 0.5). From 1 s on the fraction is
  // capped at 1, which lands on the target without overshooting.
  transform().SetPosition(p + (target - p) * std::min(1.f, elapsed / animationDuration));
}

void PuckAnimator::Update() {
  // The return is the board's glide: it ends on a step, exactly on its target.
  if (animateStriker) {
    BoardBody* body = pieceCollider;
    if (body && body->valid()) animateStrikerTime = body->glideElapsed();
    // Without a usable body there is no glide to wait for, so the move ends on the first Update; a
    // piece with no body at all then jumps to its target.
    if (!body || !body->valid() || !body->gliding()) {
      animateStriker = false;
      animateStrikerTime = animationDuration;
      if (body) {
        body->SetSolid(true);
        body->SetInPlay(true);
      } else {
        transform().SetPosition(end);
      }
    }
  }
  // Ends are judged on last frame's time, so each flight shows its final position for a frame first.
  if (animatePuck && animatePuckTime > animationDuration) {
    // Cleared so that the Glide call below skips a piece already given up for removal.
    animatePuck = false;
    engine().Destroy(gameObject());
  }
  if (animateQueenPuck && animateQueenPuckTime > animationDuration) animateQueenPuck = false;

  if (animatePuck) Glide(animatePuckTime, end);
  if (animateQueenPuck) Glide(animateQueenPuckTime, queenend);
}

void PuckAnimator::Rebound(eng::Vec2 relativeVelocity) {
  if (!audioEnabled || !source) return;
  source->volume = ReboundVolume(relativeVelocity);
  source->Play();
}

}  // namespace kel
