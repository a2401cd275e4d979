#pragma once
#include <cstdint>
#include <random>

namespace eng {

// Random numbers for game code. Seeded per run (`--seed`), so scripts and tests replay exactly.
class Random {
 public:
  explicit Random(uint32_t seed = 5489u) : rng_(seed) {}
  void Seed(uint32_t seed) { rng_.seed(seed); }
  // An integer in [minInclusive, maxExclusive); min when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // A float in [minInclusive, maxInclusive].
  float RangeF(float minInclusive, float maxInclusive);
  float Value() { return RangeF(0.f, 1.f); }

 private:
  std::mt19937 rng_;
};

}  // namespace eng
