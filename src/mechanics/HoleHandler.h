#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields: delected (tint of a caught object), source (the pocket's eng::AudioSource holding the
// "pocket" board clip; the one on the pocket's own object when left unset). The pocket object carries
// a trigger eng::CircleCollider2D of radius (hole radius - piece radius), so that a piece is caught
// once its centre is over the hole, and at least two children: child 1 is the catch point.

namespace eng {
class AudioSource;
class Collider2D;
class GameObject;
}  // namespace eng

namespace kel {

// One pocket: takes every solid piece ("Puck") and striker ("Player") that reaches it out of play on
// the spot and reports it to the scene's match controller. It never destroys anything.
class HoleHandler : public eng::Component {
 public:
  static constexpr float kShrink = 0.05f;

  eng::Color delected;
  eng::Vec3 center;  // world position of child 1, read when the scene starts
  eng::AudioSource* source = nullptr;

  void Awake() override;
  void Start() override;
  void OnTriggerStay2D(eng::Collider2D* other) override;

 private:
  void Park(eng::GameObject* obj);
  static void Report(eng::GameObject* obj, bool striker);
};

}  // namespace kel
