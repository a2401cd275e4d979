#pragma once

namespace eng {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack };

// Eased progress for t in 0..1 (clamped); 0 at 0 and exactly 1 at 1. The Back curves overshoot.
float Evaluate(Ease ease, float t);

}  // namespace eng
