/*
 * Takes a fixed bite out of its body's speed on every physics step and halts the body, spin
 * included, near standstill.
 */
#include "scenes/board/BoardFriction.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/physics/Rigidbody2D.h"
#include "sim/BoardTunables.h"

namespace kel {

BoardFriction::BoardFriction() : deceleration(board::kBoardFriction), stopSpeed(board::kStopSpeed) {}

void BoardFriction::FixedUpdate() {
  auto* rb = GetComponent<eng::Rigidbody2D>();
  if (!rb || rb->isKinematic() || !rb->body()) return;
  eng::Vec2 v = rb->velocity();
  float speed = v.Length();
  if (speed == 0) return;  // leave resting and sleeping bodies alone
  float slower = speed - deceleration * eng::Engine::kFixedStep;
  if (slower <= stopSpeed) {
    rb->SetVelocity({0, 0});
    rb->SetAngularVelocity(0);
  } else {
    // Scaling the vector keeps its direction; speed cannot be zero here, so the division is sound.
    rb->SetVelocity(v * (slower / speed));
  }
}

}  // namespace kel
