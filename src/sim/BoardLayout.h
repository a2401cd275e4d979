#pragma once
#include <vector>

#include "platform/engine/Math.h"

namespace kel {

// One piece of a start layout. `suit` holds the piece colour's value: 0 black, 1 white, 2 queen.
struct PieceSpot {
  eng::Vec2 at;
  int suit;
};

// The tournament start: the queen in the centre, six around her and twelve around them, all but
// touching, nine of each colour. The three inner whites and the outer whites in line with them
// form a "Y".
std::vector<PieceSpot> TournamentLayout();

// A short match of two pieces each and the queen, set out so that each lies on a straight line
// from a baseline spot to a pocket: the screenshot script and the whole-match test play it.
std::vector<PieceSpot> QuickLayout();

}  // namespace kel
