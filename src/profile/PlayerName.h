#pragma once
#include <string>

namespace kel {

// The most characters a player name has: what the profile editor's name field takes.
inline constexpr int kPlayerNameLimit = 16;

// A name from outside the device (a restored record) as the profile editor could have taken it:
// control characters, line breaks and the marks that turn text right to left taken out, broken
// UTF-8 too, and the rest cut to kPlayerNameLimit characters. Empty when nothing is left.
std::string CleanPlayerName(const std::string& name);

}  // namespace kel
