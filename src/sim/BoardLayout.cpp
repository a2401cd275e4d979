#include "sim/BoardLayout.h"

#include "sim/BoardTunables.h"

namespace kel {

std::vector<PieceSpot> TournamentLayout() {
  constexpr int B = 0, W = 1, Q = 2;
  // In piece radii; angles in brackets. Inner whites at 90, 210 and 330 degrees and the outer
  // pieces straight behind them make the Y; the rest alternate so the pattern turns with the
  // board by thirds.
  struct Unit {
    float x, y;
    int suit;
  };
  constexpr float k = 1.7320508f;
  const Unit units[] = {
      {0, 0, Q},
      // inner ring
      {0, 2, W},
      {-k, -1, W},
      {k, -1, W},  // [90] [210] [330]
      {0, -2, B},
      {k, 1, B},
      {-k, 1, B},  // [270] [30] [150]
      // outer ring
      {0, 4, W},
      {-2 * k, -2, W},
      {2 * k, -2, W},  // the Y's arms
      {0, -4, B},
      {2 * k, 2, B},
      {-2 * k, 2, B},  // behind the inner blacks
      {2 * k, 0, W},
      {-k, 3, W},
      {-k, -3, W},  // [0] [120] [240]
      {k, 3, B},
      {-2 * k, 0, B},
      {k, -3, B},  // [60] [180] [300]
  };
  // Neighbours sit one diameter plus the clearance apart, so they start touching without
  // overlapping (an overlap would push the layout apart on the first step).
  const float unit = board::kPieceRadius + board::kLayoutClearance * 0.5f;
  std::vector<PieceSpot> out;
  for (const auto& u : units) out.push_back({{u.x * unit, u.y * unit}, u.suit});
  return out;
}

std::vector<PieceSpot> QuickLayout() {
  // Seven tenths of the way from the baseline spot x = +-1 to the pocket beyond on that side: far
  // enough from the other side's lines that no shot disturbs a piece it does not aim at.
  const float x = 1.f + 0.7f * (board::kPocketCentre - 1.f);
  const float y = -board::kBaselineY + 0.7f * (board::kPocketCentre + board::kBaselineY);
  return {{{x, y}, 2},      // the queen: from x = +1 (bottom) into the top-right pocket
          {{-x, y}, 1},     // a white: from x = -1 (bottom) into the top-left pocket
          {{0, -0.9f}, 1},  // a white out of every line
          {{-x, -y}, 0},    // a black: from x = -1 (top) into the bottom-left pocket
          {{x, -y}, 0}};    // and from x = +1 (top) into the bottom-right one
}

}  // namespace kel
