#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields: cushion (which side of the board's frame: 0 bottom, 1 top, 2 left, 3 right),
// source (the cushion's eng::AudioSource holding the "cushion" board clip; the one on the cushion's
// own object when left unset). The cushion itself is part of the scene's board (BoardView).

namespace eng {
class AudioSource;
}  // namespace eng

namespace kel {

// The rebound volume of every board object: the contact's relative speed over 10, at most 1.
float ReboundVolume(eng::Vec2 relativeVelocity);

// One cushion of the board frame: sounds a rebound as loud as the hit was hard.
class BoardEdge : public eng::Component {
 public:
  int cushion = -1;
  eng::AudioSource* source = nullptr;
  bool audioEnabled = true;  // the stored "audio" setting as it was when the scene started

  void Awake() override;
  void Start() override;
  // A body hit this cushion.
  void Rebound(eng::Vec2 relativeVelocity);
};

}  // namespace kel
