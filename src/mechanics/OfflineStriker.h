#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"
#include "sim/BoardTunables.h"

namespace eng {
class AudioSource;
class SpriteRenderer;
}  // namespace eng

namespace kel {

class BoardBody;
class BoardView;
class OfflineStrikerAnimator;
class TouchTarget;

// Aim and shoot on one striker: press its touch target, pull back, let go.
//
// Striker object (tag "Player"): BoardBody (a striker), SpriteRenderer, an AudioSource with the
// shot sound (BoardClip("shot")), an OfflineStrikerAnimator, and two children:
//   child 0: the touch target, a small object with a TouchTarget;
//   child 1: the power marker, inactive in the scene; shown while the aim is armed.
// Scene fields: trajectoryDots (the dot set: an object whose child i is the dot "Dot (i)", each
// with a SpriteRenderer and a MaskScriptChildren, which asks the board whether the dot lies over a
// piece or a cushion), the tunables below, enabledColor and disabledColor.
// A shot, from a release or from anywhere else, is a sim::Shot handed to the board.
//
// The tutorial and networked aim controllers derive from this one and override the hooks.
class OfflineStriker : public eng::Component {
 public:
  static constexpr int kMaxDots = 40;
  static constexpr float kMaxPull = 1.5f;
  static constexpr float kArmPull = 0.4f;
  static constexpr float kRestSqrSpeed = board::kStrikerRestSqrSpeed;  // the board stops it dead below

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

  eng::Ref<BoardBody> ballCollider;     // the striker's body on the board
  eng::Ref<eng::GameObject> ballClick;  // child 0
  eng::Ref<eng::GameObject> arrow;      // child 1
  eng::Ref<OfflineStrikerAnimator> strikerHandler;
  eng::Ref<eng::GameObject> helpGesture;

  void Start() override;
  void Update() override;

  // The dot mask: a dot over an obstacle cuts the line after it; leaving it may restore it.
  void collided(eng::GameObject* dot);
  void uncollided(eng::GameObject* dot);

  bool dotsShowing() const;
  // How many dots the rules may touch: never more than the dot set holds.
  int usedDots() const;
  // Pieces the striker lies on now.
  int overlappedPucks() const;

  // The computer's hand. While driven the pointer is ignored: DriveAim holds the aim with the
  // finger at `world` and DriveRelease lets go, through the same aim and release a finger makes.
  void SetDriven(bool on);
  bool driven() const { return driven_; }
  // False (and nothing aimed) when a finger could not aim now either.
  bool DriveAim(eng::Vec2 world);
  // True when the release shot; a release that cannot shoot ends the aim.
  bool DriveRelease();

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

  void CollectDots();  // dots[] from the dot set, scaled and given dotSprite
  void HideAim();      // dot set and marker hidden, dots back to the origin
  void CancelAim();    // a held aim ends without a shot
  void ResetDots();
  void SetArrowShown(bool on);
  void PlaceDots();

  BoardBody* body() const;
  BoardView* board() const;
  eng::SpriteRenderer* sprite() const;
  eng::AudioSource* shotSound() const;

 private:
  int DotIndex(const eng::GameObject* dot) const;
  static void SetDotVisible(eng::GameObject* dot, bool on);
  static bool DotVisible(const eng::GameObject* dot);
  void Aim(eng::Vec2 world);
  // The finger went up: an armed aim shoots when it may. True when it shot.
  bool LetGo();
  bool OverTouchTarget(eng::Vec2 world) const;
  // The overlap rule, while the striker is being placed: it cannot go while it lies on a piece.
  void UpdateOverlaps();
  void UpdateDotMask();

  int overlaps_ = 0;       // pieces under the striker
  bool maskOver_ = false;  // a dot lay over an obstacle when the line was last tested
  bool driven_ = false;
};

}  // namespace kel
