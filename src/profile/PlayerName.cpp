#include "profile/PlayerName.h"

namespace kel {

namespace {

// Characters no typed name holds: they break lines, ring, end the text early or reorder what
// follows them on screen.
bool Unwanted(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f)           // C0, DEL, C1
         || c == 0x061c || c == 0x200e || c == 0x200f   // direction marks
         || (c >= 0x202a && c <= 0x202e)                // embeddings and overrides
         || (c >= 0x2066 && c <= 0x2069)                // isolates
         || c == 0x2028 || c == 0x2029 || c == 0xfeff;  // line and paragraph separators, BOM
}

// The code point of the UTF-8 sequence at s[i] and its length; length 0 for a broken one
// (a stray byte, a cut-off or overlong sequence, a surrogate, past U+10FFFF).
char32_t Decode(const std::string& s, size_t i, size_t& length) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  length = 0;
  size_t n;
  char32_t c;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if ((lead >> 5) == 6) {
    n = 2, c = lead & 0x1f;
  } else if ((lead >> 4) == 14) {
    n = 3, c = lead & 0x0f;
  } else if ((lead >> 3) == 30) {
    n = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3f);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return 0;
  length = n;
  return c;
}

}  // namespace

std::string CleanPlayerName(const std::string& name) {
  std::string out;
  int characters = 0;
  for (size_t i = 0; i < name.size() && characters < kPlayerNameLimit;) {
    size_t length = 0;
    const char32_t c = Decode(name, i, length);
    if (length == 0) {
      ++i;  // a broken byte goes alone
      continue;
    }
    if (!Unwanted(c)) {
      out.append(name, i, length);
      ++characters;
    }
    i += length;
  }
  return out;
}

}  // namespace kel
