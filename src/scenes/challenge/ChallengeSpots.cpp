#include "scenes/challenge/ChallengeSpots.h"

#include "sim/BoardTunables.h"

namespace kel::challenge_spots {

namespace {

using namespace kel::board;

// The point `t` of the way from the baseline at x = `fromX` to the top pocket on `side`.
eng::Vec3 OnLine(float fromX, float t, float side) {
  const eng::Vec2 s{fromX, -kBaselineY}, k{side * kPocketCentre, kPocketCentre};
  const eng::Vec2 p = s + (k - s) * t;
  return {p.x, p.y, 0};
}

std::vector<eng::Vec3> Grid(std::initializer_list<float> fromX, std::initializer_list<float> ts, float side) {
  std::vector<eng::Vec3> out;
  for (float x : fromX)
    for (float t : ts) out.push_back(OnLine(x, t, side));
  return out;
}

}  // namespace

std::vector<eng::Vec3> FirstPucks() { return Grid({-1.5f, -1.25f, -1.0f}, {0.32f, 0.42f}, -1); }
std::vector<eng::Vec3> SecondPucks() { return Grid({0.8f, 1.15f, 1.5f}, {0.38f, 0.48f}, -1); }
std::vector<eng::Vec3> ThirdPucks() { return Grid({1.5f, 1.25f, 1.0f}, {0.32f, 0.42f}, 1); }

eng::Vec2 StrikeFrom(eng::Vec2 piece, float pocketSide) {
  const eng::Vec2 k{pocketSide * kPocketCentre, kPocketCentre};
  const eng::Vec2 d = piece - k;  // from the pocket back through the piece
  const float t = (-kBaselineY - k.y) / d.y;
  return k + d * t;
}

}  // namespace kel::challenge_spots
