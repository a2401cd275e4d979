/*
 * Converts the owned-striker list between its stored text and a vector of indices, keeping order
 * and repeats.
 */
#include "profile/StrikerList.h"

#include <charconv>

#include "platform/engine/Log.h"

namespace kel {

std::vector<int> ParseStrikerList(const std::string& text) {
  std::vector<int> out;
  // Without this return, the loop would log a warning about one empty piece.
  if (text.empty()) return out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(':', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int value = 0;
    const char* first = piece.data();
    const char* last = first + piece.size();
    auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // The whole piece must be a number that fits an int: "2x" stops before the end and is skipped.
    if (piece.empty() || ec != std::errc() || ptr != last) {
      eng::Log::Warn("strikers: skipped \"", piece, "\" in the stored list \"", text, "\": not an integer");
    } else {
      out.push_back(value);
    }
    // Tested after the piece is handled, so the last one counts too.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string JoinStrikerList(const std::vector<int>& strikers) {
  std::string out;
  for (size_t i = 0; i < strikers.size(); ++i) {
    if (i) out += ':';
    out += std::to_string(strikers[i]);
  }
  return out;
}

}  // namespace kel
