/*
 * Forwards calls on a piece or striker object to the simulated body that Awake creates for it.
 * Awake stores the board and the body's id, and the other methods reach the simulation through
 * that pair, guarded by valid(). Without a valid body, setters leave the simulation alone and
 * getters fall back to the transform, zero or false.
 */
#include "mechanics/BoardBody.h"

#include "match/PuckColor.h"
#include "mechanics/BoardView.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace kel {

namespace {
const sim::BodyState kNone{};
}

// False before Awake, in a scene without a board, and once the simulation no longer knows the id.
bool BoardBody::valid() const { return board_ && board_->sim.Valid(id_); }

void BoardBody::Awake() {
  BoardView* view = BoardView::Of(engine());
  if (!view) {
    eng::Log::Warn("BoardBody: '", gameObject()->name, "' is in a scene without a board");
    return;
  }
  board_.reset(view);
  const eng::Vec2 at = transform().position().xy();
  // This class reads kind and baselineY only here, so both must be set before the object wakes.
  if (kind == sim::Kind::Striker) {
    id_ = view->sim.AddStriker(at, baselineY);
  } else {
    const auto* colour = GetComponent<PuckColor>();
    id_ = view->sim.AddPiece(colour ? colour->suit : PieceColors::BLACK, at);
  }
  // The board draws the body at its own angle: it starts at the one the object was made with (the
  // joiner's striker is made turned round).
  if (const float degrees = transform().rotation(); degrees != 0) view->sim.SetAngle(id_, degrees * eng::kDeg2Rad);
  view->Bind(id_, gameObject());
}

void BoardBody::OnDestroy() {
  if (!valid()) return;
  board_->Unbind(id_);
  board_->sim.Remove(id_);
}

eng::Vec3 BoardBody::position() const {
  if (!valid()) return transform().position();
  const eng::Vec2 p = board_->sim.body(id_).pos;
  return {p.x, p.y, transform().position().z};
}

// The object keeps its own z: standing at z -1 and sent to {2, 3, 5}, it ends at {2, 3, -1}. The
// transform is written as well because BoardView does not redraw a body that is neither in play
// nor gliding.
void BoardBody::SetPosition(eng::Vec3 at) {
  const float z = transform().position().z;
  transform().SetPosition({at.x, at.y, z});
  if (valid()) board_->sim.SetPosition(id_, at.xy());
}

eng::Vec2 BoardBody::velocity() const { return valid() ? board_->sim.body(id_).vel : eng::Vec2{}; }

void BoardBody::SetVelocity(eng::Vec2 v) {
  if (valid()) board_->sim.SetVelocity(id_, v);
}

void BoardBody::SetSpin(float radiansPerSecond) {
  if (valid()) board_->sim.SetSpin(id_, radiansPerSecond);
}

bool BoardBody::inPlay() const { return valid() && board_->sim.body(id_).inPlay; }

void BoardBody::SetInPlay(bool on) {
  if (valid()) board_->sim.SetInPlay(id_, on);
}

bool BoardBody::solid() const { return valid() && board_->sim.body(id_).solid; }

void BoardBody::SetSolid(bool on) {
  if (valid()) board_->sim.SetSolid(id_, on);
}

void BoardBody::SetFrozen(bool on) {
  if (valid()) board_->sim.SetFrozen(id_, on);
}

void BoardBody::Glide(eng::Vec3 target) {
  if (valid()) board_->sim.Glide(id_, target.xy());
}

void BoardBody::StopGlide() {
  if (valid()) board_->sim.StopGlide(id_);
}

bool BoardBody::gliding() const { return valid() && board_->sim.Gliding(id_); }

float BoardBody::glideElapsed() const { return valid() ? board_->sim.GlideElapsed(id_) : 0.f; }

void BoardBody::Shoot(eng::Vec2 velocity) {
  if (!valid()) return;
  // The x comes from the simulation, since the drawn transform is interpolated between steps and
  // can differ from it.
  board_->sim.Shoot({id_, board_->sim.body(id_).pos.x, velocity});
}

}  // namespace kel
