#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace kel {

class BoardBody;

// The striker's life after the shot on a shared device: notices when the striker and every
// piece stand still, hands the shot to the controller, and glides the striker back to its
// baseline, off to its rest point, or in from there (1 s each, in the board's fixed step; a shot
// ends the glide).
//
// On the striker object beside OfflineStriker (BoardBody, SpriteRenderer, AudioSource). Scene fields:
// isMasterPlayer (true for the bottom striker). The rest points are the scene objects named "RestPositionTop"
// and "RestPositionBottom".
class OfflineStrikerAnimator : public eng::Component {
 public:
  static constexpr float kGlideSeconds = 1;
  static constexpr float kRestScale = 0.4f;
  static constexpr float kCaughtWait = 1;  // a striker in a pocket is judged this long after rest
  static constexpr float kBaselineY = 1.741f;

  bool isMasterPlayer = true;
  eng::Ref<eng::GameObject> restPositionTop;
  eng::Ref<eng::GameObject> restPositionBottom;

  bool isMoving = false;
  bool animateStriker = false;  // back to the baseline
  float animateStrikerElapsed = 0;
  bool animateStrikerOut = false;  // off to the rest point
  float animateStrikerOutElapsed = 0;
  bool animateStrikerIn = false;  // from the rest point onto the baseline
  float animateStrikerInElapsed = 0;

  void Start() override;
  void Update() override;

  void MoveBackStriker();
  void MoveStrikerOut();
  void MoveStrikerIn();
  void EnableOrDisableCollider(bool state);
  void SetStrikerMoving() { isMoving = true; }
  void ResetStrikerColor();
  // The striker was shot: a glide it was on is over and raises nothing.
  void GlidesCut();

  eng::Vec3 baselineCentre() const { return {0, isMasterPlayer ? -kBaselineY : kBaselineY, 0}; }
  eng::Vec3 outPosition() const;

 protected:
  // The stop test and what follows it; the challenge's animator has its own.
  virtual void StopTest();
  // The striker came to rest with its shot sound playing, and the sound was stopped.
  virtual void SoundStopped() {}
  bool StrikerAtRest() const;
  // Starts one glide (the others end) or, each frame, follows the board's.
  void StartGlide(bool& flag, float& elapsed, eng::Vec3 target);
  void Follow(bool active, float& elapsed);
  bool GlideOver(bool active) const;
  void HandleRoundComplete();
  BoardBody* body() const;
};

}  // namespace kel
