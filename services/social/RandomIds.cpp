/*
 * Draws bytes from the kernel's generator and spells them as hex or as decimal digits. Each call
 * opens the device afresh, so there is no shared state between threads.
 */
#include "social/RandomIds.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace social {

namespace {

std::vector<unsigned char> RandomBytes(size_t n) {
  std::vector<unsigned char> out(n);
  FILE* f = std::fopen("/dev/urandom", "rb");
  if (!f) throw std::runtime_error("cannot open /dev/urandom");
  const size_t got = std::fread(out.data(), 1, n, f);
  std::fclose(f);
  if (got != n) throw std::runtime_error("short read from /dev/urandom");
  return out;
}

}  // namespace

// The result has two characters per byte, high half first: 0xa7 becomes "a7".
std::string RandomHex(size_t bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : RandomBytes(bytes)) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

std::string RandomDigits(size_t digits) {
  std::string s;
  // Skipped bytes can leave a batch short, so further batches are drawn until the string is full.
  while (s.size() < digits) {
    for (unsigned char b : RandomBytes(digits)) {
      if (b >= 250) continue;  // 250 = 25 * 10 keeps the digits uniform
      const char d = static_cast<char>('0' + b % 10);
      if (s.empty() && d == '0') continue;
      s += d;
      if (s.size() == digits) break;
    }
  }
  return s;
}

}  // namespace social
