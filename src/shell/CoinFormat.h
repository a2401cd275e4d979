#pragma once
#include <string>

namespace kel {

// The compact text of a coin amount: plain below 10000, else thousands ("K") or millions ("M"),
// with two decimals unless the amount is whole in that unit.
std::string CompactCoins(long long coins);

}  // namespace kel
