#pragma once
#include <cmath>

#include "platform/engine/Math.h"
#include "platform/net/wire/Value.h"
#include "sim/BoardTunables.h"

// What the two devices of a match send each other about the board: the checks every received value
// passes before use, and the z rotation as the wire's quaternion (x, y, z, w).
namespace kel::peer {

inline bool Finite(eng::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(eng::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// On the board or over one of its pockets: nowhere else can a piece be.
inline bool OnBoard(eng::Vec3 p) {
  const float lim = board::kHalfWidth + 0.01f;
  return Finite(p) && std::fabs(p.x) <= lim && std::fabs(p.y) <= lim;
}

inline eng::net::Vec4 ZRotation(float degrees) {
  const float half = degrees * 3.14159265f / 360.f;
  return {0, 0, std::sin(half), std::cos(half)};
}

// The z rotation in degrees; false for a quaternion that is not finite.
inline bool ZDegrees(eng::net::Vec4 q, float& degrees) {
  if (!std::isfinite(q.z) || !std::isfinite(q.w)) return false;
  degrees = 2 * std::atan2(q.z, q.w) * 180.f / 3.14159265f;
  return true;
}

}  // namespace kel::peer
