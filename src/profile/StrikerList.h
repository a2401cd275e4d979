#pragma once
#include <string>
#include <vector>

namespace kel {

// The owned-striker list of "strikers": decimal indices joined by ":" (e.g. "0:2:5"); the empty text
// means none. Pieces that are not integers are bad stored input: skipped and logged. Indices are not
// range-checked here; the store checks them against its list.
std::vector<int> ParseStrikerList(const std::string& text);
std::string JoinStrikerList(const std::vector<int>& strikers);

}  // namespace kel
