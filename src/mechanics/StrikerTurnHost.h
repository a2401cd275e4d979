#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace kel {

// What the same-device striker parts (slider, aim and shoot, the animator) ask of the
// controller that runs the scene: the turn flag that a shot clears and the return to the
// baseline raises, whether every piece stands still, and where a finished shot goes.
// The same-device match answers through OfflineGameManager; a scene without that match (the
// strike challenge, a test board) registers a host of its own, which wins over the match.
class StrikerTurnHost {
 public:
  virtual ~StrikerTurnHost() = default;

  virtual bool GetPlayerTurn() const = 0;
  virtual void SetPlayerTurn(bool on) = 0;
  // Every piece on the board has a speed of exactly 0.
  virtual bool PiecesAtRest() const = 0;
  virtual void RoundComplete(int delay) = 0;

  // The host of the running scene, or null when there is none (calls to it are then skipped).
  static StrikerTurnHost* Current();
  // `owner` is the component the host lives on: the host goes with it.
  static void Register(eng::Component* owner, StrikerTurnHost* host);
  static void Unregister(const StrikerTurnHost* host);
};

}  // namespace kel
