#pragma once
#include <algorithm>
#include <climits>

namespace kel {

// A stored balance (coins, XP) with `amount` added: a total beyond the range of int stays at its
// end rather than wrapping round.
inline int AddClamped(int balance, long long amount) {
  return static_cast<int>(std::clamp<long long>(balance + amount, INT_MIN, INT_MAX));
}

}  // namespace kel
