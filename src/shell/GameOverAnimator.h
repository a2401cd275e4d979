#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields: winPosition, looserPosition (the card's target spots: canvas points for a card with a
// RectTransform, world points otherwise), winnerTag (the mark shown on the winner's card),
// animateWinnerEndDuration (seconds, default 1).

namespace eng {
class GameObject;
}

namespace kel {

// Moves a player's card at the end of a match: the winner's card to its spot, where the winner mark
// shows, and the loser's card to its own.
class GameOverAnimator : public eng::Component {
 public:
  eng::Vec3 winPosition;
  eng::Vec3 looserPosition;
  eng::GameObject* winnerTag = nullptr;
  bool animateWinner = false;
  bool animateLooser = false;
  float animateWinnerDuration = 0;
  float animateWinnerEndDuration = 1;

  void AnimateWinner();
  void AnimateLooser();
  void Update() override;

  // Where the card is: its canvas point with a RectTransform, else its world position.
  eng::Vec3 CardPosition() const;

 private:
  void Begin();
  void MoveTowards(eng::Vec3 target);
  void SetCardPosition(eng::Vec3 p);
};

}  // namespace kel
