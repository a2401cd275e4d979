#include "platform/anim/Tween.h"

#include "platform/engine/Math.h"

namespace eng {

namespace {
// Frame times summed in floats fall a hair short of the exact total.
constexpr float kEndSlack = 1e-5f;
}  // namespace

bool Tween::Advance(float dt) {
  if (dt > 0) elapsed_ += dt;
  return done();
}

bool Tween::done() const { return elapsed_ + kEndSlack >= delay_ + duration_; }

float Tween::progress() const {
  if (done()) return 1;
  if (elapsed_ <= delay_ || duration_ <= 0) return 0;
  return Clamp01((elapsed_ - delay_) / duration_);
}

}  // namespace eng
