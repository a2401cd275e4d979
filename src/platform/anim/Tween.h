#pragma once
#include "platform/anim/Ease.h"

namespace eng {

// Progress of one timed change: waits `delay`, then runs `duration` seconds. Advanced with the
// frame's time, so a headless run replays it exactly.
class Tween {
 public:
  Tween() = default;
  Tween(float duration, Ease ease = Ease::Linear, float delay = 0)
      : duration_(duration), delay_(delay), ease_(ease) {}

  // Returns true once finished.
  bool Advance(float dt);
  void Restart() { elapsed_ = 0; }

  float progress() const;  // linear 0..1 over the duration
  float value() const { return Evaluate(ease_, progress()); }
  bool started() const { return elapsed_ >= delay_; }
  bool done() const;
  float duration() const { return duration_; }
  float delay() const { return delay_; }
  float elapsed() const { return elapsed_; }

 private:
  float duration_ = 0;
  float delay_ = 0;
  float elapsed_ = 0;
  Ease ease_ = Ease::Linear;
};

}  // namespace eng
