/*
 * Maps linear progress to eased progress with one formula per curve.
 */
#include "platform/anim/Ease.h"

#include "platform/engine/Math.h"

namespace eng {

namespace {
constexpr float kBack = 1.70158f;  // about a tenth of overshoot
}

float Evaluate(Ease ease, float t) {
  t = Clamp01(t);
  // Returned directly, so rounding in a formula cannot leave the end slightly off 1.
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      // Both halves give 0.5 at the middle, so they join without a jump.
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4 * t * t * t;
      float u = 1 - t;
      return 1 - 4 * u * u * u;
    }
    case Ease::InBack:
      // Dips below 0 first: about -0.088 at t = 0.5, mirrored by OutBack's 1.088.
      return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + u * u * ((kBack + 1) * u + kBack);
    }
  }
  return t;
}

}  // namespace eng
