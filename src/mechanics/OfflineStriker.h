#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"

namespace eng {
class AudioSource;
class CircleCollider2D;
class Collider2D;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace eng

namespace kel {

class OfflineStrikerAnimator;

// Aim and shoot on one striker: press its touch target, pull back, let go.
//
// Striker object (tag "Player"): CircleCollider2D, Rigidbody2D, SpriteRenderer, an AudioSource
// with the shot sound (BoardClip("shot")), an OfflineStrikerAnimator, and two children:
//   child 0: the touch target, a small object with its own CircleCollider2D; it must be what the
//            point query finds over the striker (made after the striker, or a lower z);
//   child 1: the power marker, inactive in the scene; shown while the aim is armed.
// Scene fields: trajectoryDots (the dot set: an object whose child i is the dot "Dot (i)", each
// with a SpriteRenderer, a trigger CircleCollider2D and a MaskScriptChildren; give the dots a
// dynamic Rigidbody2D with gravity scale 0 so they also see the cushions), the tunables below,
// enabledColor and disabledColor.
//
// The tutorial and networked aim controllers derive from this one and override the hooks.
class OfflineStriker : public eng::Component {
 public:
  static constexpr int kMaxDots = 40;
  static constexpr float kMaxPull = 1.5f;
  static constexpr float kArmPull = 0.4f;
  static constexpr float kRestSqrSpeed = 0.0085f;  // slower than this the striker is stopped dead

  // Scene settings.
  eng::Ref<eng::GameObject> trajectoryDots;
  eng::TextureRef dotSprite;
  bool changeSpriteAfterStart = false;
  float initialDotSize = 1;
  int numberOfDots = 20;
  float dotSeparation = 2;
  float dotShift = 1;
  float shootingPowerX = 10;
  float shootingPowerY = 10;
  bool grabWhileMoving = false;
  bool usingHelpGesture = false;
  float idleTime = 7;
  bool explodeEnabled = false;
  eng::Color enabledColor = eng::Color::White();
  eng::Color disabledColor{1, 0.45f, 0.45f, 1};

  // State.
  std::vector<eng::Ref<eng::GameObject>> dots;
  eng::Vec3 ballPos{};
  eng::Vec3 fingerPos{};
  eng::Vec3 ballFingerDiff{};
  eng::Vec2 shotForce{};
  bool ballIsClicked = false;
  bool ballIsClicked2 = false;
  float idleTimer = 7;
  bool canStrike = true;
  bool audioEnabled = true;

  eng::Ref<eng::CircleCollider2D> ballCollider;
  eng::Ref<eng::GameObject> ballClick;  // child 0
  eng::Ref<eng::GameObject> arrow;      // child 1
  eng::Ref<OfflineStrikerAnimator> strikerHandler;
  eng::Ref<eng::GameObject> helpGesture;

  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(eng::Collider2D* other) override;
  void OnTriggerExit2D(eng::Collider2D* other) override;

  // The dot mask: a dot over an obstacle cuts the line after it; leaving it may restore it.
  void collided(eng::GameObject* dot);
  void uncollided(eng::GameObject* dot);

  bool dotsShowing() const;
  // How many dots the rules may touch: never more than the dot set holds.
  int usedDots() const;
  // Pieces the striker lies on now.
  int overlappedPucks() const;

 protected:
  // Extra test on the pointer before it counts as over the touch target.
  virtual bool PointerTestAllows() const { return true; }
  // Extra test before an aim may start or go on.
  virtual bool AimAllowed() const;
  virtual void OnArmed() {}
  // Whether a release may shoot at all (the networked form does not need the pointer over us).
  virtual bool ReleaseAllowed() const { return ballIsClicked; }
  virtual bool CanShoot() const;
  virtual void Shoot();
  // The striker moves on its own: the aim display goes.
  virtual void OnStrikerMoving();
  virtual void SetDotsShown(bool on);
  virtual void SetStrikable(bool on);

  void HideAim();  // dot set and marker hidden, dots back to the origin
  void ResetDots();
  void SetArrowShown(bool on);
  void PlaceDots();

  eng::Rigidbody2D* body() const;
  eng::SpriteRenderer* sprite() const;
  eng::AudioSource* shotSound() const;

 private:
  int DotIndex(const eng::GameObject* dot) const;
  static void SetDotVisible(eng::GameObject* dot, bool on);
  static bool DotVisible(const eng::GameObject* dot);
  void Aim(eng::Vec2 world);
  void PruneOverlaps();

  std::vector<eng::Ref<eng::Collider2D>> overlaps_;  // pucks under the striker
};

}  // namespace kel
