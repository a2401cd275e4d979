#pragma once
#include <algorithm>

namespace rooms {

// A token bucket: `rate` per second, holding at most `burst`.
struct RateLimit {
  double rate = 0, burst = 0, level = 0, last = 0;
  void Reset(double perSecond, double burstSize, double now) {
    rate = perSecond, burst = burstSize, level = burstSize, last = now;
  }
  bool Take(double amount, double now) {
    level = std::min(burst, level + (now - last) * rate);
    last = now;
    level -= amount;
    return level >= 0;
  }
};

}  // namespace rooms
