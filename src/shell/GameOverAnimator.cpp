/*
 * Moves a card to the winner's or loser's spot over a timed run. AnimateWinner and AnimateLooser
 * reset one shared clock and raise a flag; Update then advances the clock and moves the card.
 */
#include "shell/GameOverAnimator.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/ui/RectTransform.h"

namespace kel {

void GameOverAnimator::Begin() {
  // Turned about its centre, whichever pivot the layout used.
  if (auto* rect = GetComponent<eng::RectTransform>()) rect->pivot = {0.5f, 0.5f};
  animateWinnerDuration = 0;
}

void GameOverAnimator::AnimateWinner() {
  Begin();
  animateWinner = true;
}

void GameOverAnimator::AnimateLooser() {
  Begin();
  animateLooser = true;
}

eng::Vec3 GameOverAnimator::CardPosition() const {
  if (auto* rect = GetComponent<eng::RectTransform>()) return eng::Vec3(rect->CanvasPosition());
  return transform().position();
}

void GameOverAnimator::SetCardPosition(eng::Vec3 p) {
  if (auto* rect = GetComponent<eng::RectTransform>()) {
    rect->SetCanvasPosition(p.xy());
    return;
  }
  transform().SetPosition(p);
}

// Covers a growing share of what is left, not of the whole path: at 0.25 of 1 second a card 80
// away moves 20. The frame that takes the clock past the end has a share of 1 and lands exactly;
// an end time of 0 lands at once.
void GameOverAnimator::MoveTowards(eng::Vec3 target) {
  float share = animateWinnerEndDuration > 0 ? animateWinnerDuration / animateWinnerEndDuration : 1.f;
  eng::Vec3 p = CardPosition();
  SetCardPosition(p + (target - p) * std::min(1.f, share));
}

void GameOverAnimator::Update() {
  float dt = eng::Time::deltaTime();
  if (animateWinnerDuration > animateWinnerEndDuration) {
    if (animateWinner) {
      // Reached one Update after the card has landed.
      if (winnerTag) winnerTag->SetActive(true);
      animateWinner = false;
      animateLooser = false;
    }
  } else if (animateWinner) {
    animateWinnerDuration += dt;
    MoveTowards(winPosition);
  }
  // The loser's card has no end: past the first second it is simply held on its spot.
  if (animateLooser) {
    animateWinnerDuration += dt;
    MoveTowards(looserPosition);
  }
}

}  // namespace kel
