#pragma once
#include "platform/engine/Component.h"

// Scene fields: source (the cushion's eng::AudioSource holding the "cushion" board clip; the one on the
// cushion's own object when left unset). The cushion is a solid collider behind the visible frame.

namespace eng {
class AudioSource;
struct Collision2D;
}  // namespace eng

namespace kel {

// The rebound volume of every board object: the contact's relative speed over 10, at most 1.
float ReboundVolume(const eng::Collision2D& contact);

// One cushion of the board frame: sounds a rebound as loud as the hit was hard.
class BoardEdge : public eng::Component {
 public:
  eng::AudioSource* source = nullptr;
  bool audioEnabled = true;  // the stored "audio" setting as it was when the scene started

  void Awake() override;
  void Start() override;
  void OnCollisionEnter2D(const eng::Collision2D& contact) override;
};

}  // namespace kel
