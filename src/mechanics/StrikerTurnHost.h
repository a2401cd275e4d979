#pragma once
#include "match/PuckColor.h"

namespace eng {
class GameObject;
}

namespace kel {

// What the striker parts (slider, aim and shoot, the animator) and the pockets ask of the
// controller that runs the scene: the turn flag that a shot clears and the return to the
// baseline raises, whether every piece stands still, where a finished shot goes, and where a
// caught object is reported. The controller installs itself on its scene's BoardView; a scene
// whose board has no host (the tutorial) answers no one.
class StrikerTurnHost {
 public:
  virtual ~StrikerTurnHost() = default;

  virtual bool GetPlayerTurn() const = 0;
  virtual void SetPlayerTurn(bool on) = 0;
  // Every piece on the board has a speed of exactly 0.
  virtual bool PiecesAtRest() const = 0;
  virtual void RoundComplete(int delay) = 0;
  // A pocket caught this object (a piece of its colour, or a striker with STRIKER_COLOR).
  virtual void PieceCaught(eng::GameObject* obj, PuckColor::Color color) = 0;

  // The networked match's striker parts also tell the controller when this device's shot has gone
  // and when it has watched the other's shot come to rest, and ask whether an aim may start at all
  // (not once the match is over or while the chat is open). A shared device needs none of it.
  virtual void ShotReleased() {}
  virtual void ShotWatched() {}
  virtual void ShotStarting() {}  // a shot is about to start on this board, from either device
  virtual bool AimBlocked() const { return false; }
};

}  // namespace kel
