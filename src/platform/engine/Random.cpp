#include "platform/engine/Random.h"

namespace eng {

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Own mapping rather than std::uniform_int_distribution, whose output differs between
  // standard libraries.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  uint64_t r = (static_cast<uint64_t>(rng_()) * span) >> 32;
  return static_cast<int>(minInclusive + static_cast<int64_t>(r));
}

float Random::RangeF(float minInclusive, float maxInclusive) {
  double t = static_cast<double>(rng_()) / 4294967295.0;
  return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * t);
}

}  // namespace eng
