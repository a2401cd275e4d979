#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace eng {
class AudioSource;
namespace net {
class NetworkView;
}
}  // namespace eng

namespace kel {

class BoardBody;
class BoardView;
class TouchTarget;

// The slider handle under a baseline: dragging it slides the handle along its track and the
// bound striker along the baseline to the same x.
//
// Scene object (named after the controller's field, e.g. strikerMoverDown):
//   - a TouchTarget for the press test;
//   - an AudioSource holding the slide sound (BoardClip("slide"));
//   - a SpriteRenderer that shows the striker design.
// Scene fields: leftEnd, rightEnd (the track; leftEnd.y is the handle's y), strikerPosition
// (its y is the striker's y on this baseline), optionally striker.
class StrikerMover : public eng::Component {
 public:
  static constexpr uint8_t MOVE_STRIKER = 101;  // event code of the striker-position message

  eng::Vec3 leftEnd{};
  eng::Vec3 rightEnd{};
  eng::Vec3 strikerPosition{};
  eng::Vec3 end{};  // the handle's centre, taken from its position when the scene starts

  eng::Ref<eng::GameObject> striker;
  eng::Ref<TouchTarget> strikerCollider;        // the striker's touch target (child 0)
  eng::Ref<BoardBody> scollider;                // the striker's body on the board
  eng::Ref<eng::net::NetworkView> strikerView;  // the networked match's striker only

  bool isDragging = false;
  eng::Vec3 lastMovement{};
  bool animateStriker = false;
  float animateStrikerDuration = 0;
  float animateStrikerEndDuration = 1;

  void Start() override;
  void Update() override;

  // Binds a striker and shows its design (strikers[strikerIndex] of the settings object; an
  // index outside the list shows design 0).
  void SetStriker(eng::GameObject* strikerObject, int strikerIndex);
  void AnimateStrikerHandlerToCenter();

  // The computer's hand on the handle: one step of a drag, to x (clamped to the track like a
  // finger's); false when a drag could not move it now. EndSlide is the finger going up.
  bool SlideTo(float x);
  void EndSlide() { Release(); }

 protected:
  // Whether the side of this handle may slide now. The host of the scene's board decides; a
  // networked striker must also be bound and in its placing state; the challenge adds its own test.
  virtual bool DragAllowed() const;
  // After the striker has been moved by a drag step: a networked striker's new place goes to the
  // other device (event 101, unreliable), unless it is where the last one put it.
  virtual void StrikerMoved(eng::Vec3 position);
  // A touch that was dragging this handle has gone up (the tutorial's form shows its next hint).
  virtual void DragEnded() {}

 private:
  void BindParts(eng::GameObject* strikerObject);
  bool Touchable() const;
  void Press(eng::Vec2 world);
  void Drag(eng::Vec2 world);
  void Release();
  eng::AudioSource* slideSound() const;
};

}  // namespace kel
