#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "sim/BoardSim.h"

namespace kel {

class BoardView;

// A piece or striker object's body on its scene's board. It joins the board when it wakes (a
// piece takes its colour from its PuckColor) and leaves it when the object goes. Everything that
// moves it runs in the board's fixed step; what is set here applies at once.
//
// The two flags are the board's: `inPlay` (on the board: the pockets, the queries and the
// contacts see it) and `solid` (it collides; a striker being placed or gliding is not).
class BoardBody : public eng::Component {
 public:
  sim::Kind kind = sim::Kind::Piece;
  float baselineY = 0;  // a striker's baseline

  int id() const { return id_; }
  BoardView* board() const { return board_.get(); }
  bool valid() const;

  eng::Vec3 position() const;  // where the board has it (not the drawn pose)
  void SetPosition(eng::Vec3 at);
  eng::Vec2 velocity() const;
  void SetVelocity(eng::Vec2 v);
  void SetSpin(float radiansPerSecond);
  bool inPlay() const;
  void SetInPlay(bool on);
  bool solid() const;
  void SetSolid(bool on);
  void SetFrozen(bool on);

  // A 1 s glide to `target`, in the fixed step.
  void Glide(eng::Vec3 target);
  void StopGlide();
  bool gliding() const;
  float glideElapsed() const;

  // The striker goes from its baseline at its present x with this velocity.
  void Shoot(eng::Vec2 velocity);

  void Awake() override;
  void OnDestroy() override;

 private:
  eng::Ref<BoardView> board_;
  int id_ = -1;
};

}  // namespace kel
