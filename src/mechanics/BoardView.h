#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "sim/BoardSim.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class BoardEdge;
class HoleHandler;
class StrikerTurnHost;

// The board of a scene: owns the scene's one BoardSim, steps it in the fixed step, draws its
// bodies (each piece and striker object carries a BoardBody) at poses interpolated between the
// last two steps, and hands what happened in a step to the scene's own parts: a catch to the
// pocket that made it, a contact to the piece's or cushion's sound. The pockets report to the
// host the scene's controller installs here, never to a process-wide slot; a board without a
// host (the tutorial's) reports to no one.
class BoardView : public eng::Component {
 public:
  sim::BoardSim sim;

  // The board of the engine's scene, or null.
  static BoardView* Of(const eng::Engine& e);

  // What the striker parts ask and where the pockets report; `owner` is the component the host
  // lives on, and the host goes with it.
  StrikerTurnHost* host() const;
  void SetHost(eng::Component* owner, StrikerTurnHost* host);
  void ClearHost(const StrikerTurnHost* host);

  // The object drawn for a body, kept by BoardBody.
  void Bind(int id, eng::GameObject* obj);
  void Unbind(int id);
  eng::GameObject* ObjectOf(int id) const;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  void Deliver();
  void FindParts();

  eng::Ref<eng::Component> hostOwner_;
  StrikerTurnHost* host_ = nullptr;
  std::vector<eng::Ref<eng::GameObject>> objects_;  // by body id
  std::vector<eng::Ref<HoleHandler>> pockets_;      // by pocket index
  std::vector<eng::Ref<BoardEdge>> cushions_;       // by cushion index
  bool partsFound_ = false;
};

}  // namespace kel
