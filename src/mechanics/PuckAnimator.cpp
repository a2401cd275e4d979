#include "mechanics/PuckAnimator.h"

#include <algorithm>

#include "mechanics/BoardEdge.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"

namespace kel {

void PuckAnimator::Awake() {
  audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1;
  if (!pieceCollider) pieceCollider = GetComponent<eng::CircleCollider2D>();
  if (!source) source = GetComponent<eng::AudioSource>();
  if (!sprite) sprite = GetComponent<eng::SpriteRenderer>();
}

void PuckAnimator::AnimatePuck(eng::Vec3 target) {
  AudioManager::Play(AudioManager::PLAY_STRIKER_DRAG);
  if (auto* body = GetComponent<eng::Rigidbody2D>()) {
    body->SetConstraints(eng::RigidbodyConstraints2D::None);
    // The glide moves it; left over speed would carry it off between frames.
    body->SetVelocity({0, 0});
    body->SetAngularVelocity(0);
  }
  if (pieceCollider) {
    pieceCollider->SetTrigger(true);
    pieceCollider->SetEnabled(false);
  }
  transform().localScale = {0.45f, 0.45f, 0.45f};
  if (sprite) sprite->color = eng::Color::White();
  end = target;
  animateStriker = true;
  animateStrikerTime = 0;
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
  transform().SetPosition(p + (target - p) * std::min(1.f, elapsed / animationDuration));
}

void PuckAnimator::Update() {
  // Ends are judged on last frame's time, so each move shows its final position for a frame first.
  if (animateStriker && animateStrikerTime > animationDuration) {
    animateStriker = false;
    if (pieceCollider) {
      pieceCollider->SetTrigger(false);
      pieceCollider->SetEnabled(true);
    }
  }
  if (animatePuck && animatePuckTime > animationDuration) {
    animatePuck = false;
    engine().Destroy(gameObject());
  }
  if (animateQueenPuck && animateQueenPuckTime > animationDuration) animateQueenPuck = false;

  if (animateStriker) Glide(animateStrikerTime, end);
  if (animatePuck) Glide(animatePuckTime, end);
  if (animateQueenPuck) Glide(animateQueenPuckTime, queenend);
}

void PuckAnimator::OnCollisionEnter2D(const eng::Collision2D& contact) {
  if (!contact.rigidbody || !audioEnabled || !source) return;
  source->volume = ReboundVolume(contact);
  source->Play();
}

}  // namespace kel
