#pragma once
#include <string_view>

namespace eng {

// An id that came from outside (an app link, a peer, a backend record) and is about to go into a
// graph path: 1 to 64 letters, digits, '-' or '_', so it can name only the node it claims to and
// never add a path step, a query or an escape.
inline bool IsGraphId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace eng
