#pragma once
#include <vector>

#include "platform/engine/Math.h"

// Where the strike challenge's three pieces may lie. Each spot sits on a straight line from a
// point of the bottom baseline to a top pocket, and the three lists keep to their own parts of
// the board, so whichever spots are drawn no piece stands in another's line.
namespace kel::challenge_spots {

// The upper-left pocket, straight up from the left end of the baseline.
std::vector<eng::Vec3> FirstPucks();
// Across the middle, up-left from the right end of the baseline.
std::vector<eng::Vec3> SecondPucks();
// The mirror of the first: the upper-right pocket from the right end.
std::vector<eng::Vec3> ThirdPucks();

// The baseline point from which a straight strike sends a piece at `piece` into the top pocket on
// the side `pocketSide` (-1 left, 1 right).
eng::Vec2 StrikeFrom(eng::Vec2 piece, float pocketSide);

}  // namespace kel::challenge_spots
