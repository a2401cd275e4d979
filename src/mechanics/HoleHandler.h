#pragma once
#include "match/PuckColor.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

// Scene fields: pocket (the board's pocket index, see sim::PocketCentre), delected (tint of a caught
// object), source (the pocket's eng::AudioSource holding the "pocket" board clip; the one on the
// pocket's own object when left unset). The pocket object has at least two children: child 1 is the
// catch point.

namespace eng {
class AudioSource;
class GameObject;
}  // namespace eng

namespace kel {

// One pocket: the board takes every piece and striker whose centre reaches the hole out of play
// on the spot; this shows the catch (the sound, the object shrunk and shaded over the hole) and
// reports it to the host of its own board. It never destroys anything.
class HoleHandler : public eng::Component {
 public:
  static constexpr float kShrink = 0.05f;

  int pocket = -1;
  eng::Color delected;
  eng::Vec3 center;  // world position of child 1, read when the scene starts
  eng::AudioSource* source = nullptr;

  void Awake() override;
  void Start() override;
  // The board caught `obj` in this pocket (STRIKER_COLOR for a striker).
  void Caught(eng::GameObject* obj, PuckColor::Color color);

 private:
  void Park(eng::GameObject* obj);
};

}  // namespace kel
