#include "shell/CoinFormat.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kel {

namespace {

// The quotient as a 32-bit float prints it with two decimals: first cut to its 7 significant
// digits, then rounded half away from zero. Working on those digits rather than on the binary
// value is what makes 12345 / 1000 come out as 12.35 although the float lies just below 12.345.
std::string TwoDecimals(float value) {  // value >= 1
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(value));  // d.dddddde+XX
  long long digits = buf[0] - '0';
  for (int i = 2; i < 8; ++i) digits = digits * 10 + (buf[i] - '0');
  const int exponent = std::atoi(buf + 9);
  // value = digits * 10^(exponent - 6); in hundredths that is digits * 10^(exponent - 4).
  long long hundredths = digits;
  for (int i = exponent - 4; i > 0; --i) hundredths *= 10;
  if (exponent < 4) {
    long long divisor = 1;
    for (int i = exponent; i < 4; ++i) divisor *= 10;
    hundredths = hundredths / divisor + (hundredths % divisor * 2 >= divisor ? 1 : 0);
  }
  const long long cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

}  // namespace

std::string CompactCoins(long long coins) {
  if (coins < 10000) return std::to_string(coins);
  if (coins < 1000000) {
    if (coins % 1000 == 0) return std::to_string(coins / 1000) + "K";
    return TwoDecimals(static_cast<float>(coins) / 1000.0f) + "K";
  }
  if (coins % 1000000 == 0) return std::to_string(coins / 1000000) + "M";
  return TwoDecimals(static_cast<float>(coins) / 1000000.0f) + "M";
}

}  // namespace kel
