/*
 * Turns message fields into bytes and back. Writer appends to one growing buffer; Reader walks a
 * borrowed one through Take, the bounds check that its reads go through. Lengths, counts and the
 * wider integers are varints, floating-point numbers are fixed-width. A Value starts with a type
 * byte that selects the form of its payload, and arrays recurse through the value functions on
 * both sides. A Reader error is sticky, so a step may run on after a failure and just see zeros or
 * empty results.
 */
#include "platform/net/wire/Codec.h"

#include <cmath>
#include <cstring>

namespace eng::net {

namespace {
template <class T>
void PutLE(std::vector<uint8_t>& buf, T bits) {
  // Shifting, unlike copying memory, gives the same byte order on any host.
  for (size_t i = 0; i < sizeof(T); ++i) buf.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
}  // namespace

// Seven bits per byte, lowest first, with the top bit set on each byte but the last: 300 becomes
// AC 02.
void Writer::Varint(uint64_t v) {
  while (v >= 0x80) {
    buf_.push_back(static_cast<uint8_t>(v) | 0x80);
    v >>= 7;
  }
  buf_.push_back(static_cast<uint8_t>(v));
}

void Writer::Blob(const void* p, size_t n) {
  Varint(n);
  auto* b = static_cast<const uint8_t*>(p);
  buf_.insert(buf_.end(), b, b + n);
}

void Writer::f32(float& v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLE(buf_, bits);
}

void Writer::f64(double& v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutLE(buf_, bits);
}

void Writer::value(Value& v) {
  uint8_t type = static_cast<uint8_t>(v.type());
  // The type byte must come first, because ReadValue picks its case from it. A null value matches
  // none of the branches below and is that byte alone.
  u8(type);
  std::visit(
      [this](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>)
          boolean(x);
        else if constexpr (std::is_same_v<T, int32_t>)
          i32(x);
        else if constexpr (std::is_same_v<T, float>)
          f32(x);
        else if constexpr (std::is_same_v<T, double>)
          f64(x);
        else if constexpr (std::is_same_v<T, std::string>)
          Blob(x.data(), x.size());
        else if constexpr (std::is_same_v<T, Bytes>)
          Blob(x.data.data(), x.data.size());
        else if constexpr (std::is_same_v<T, Vec2>)
          f32(x.x), f32(x.y);
        else if constexpr (std::is_same_v<T, Vec3>)
          vec3(x);
        else if constexpr (std::is_same_v<T, Vec4>)
          f32(x.x), f32(x.y), f32(x.z), f32(x.w);
        else if constexpr (std::is_same_v<T, Value::Array>)
          values(x);
      },
      v.storage());
}

void Writer::values(Value::Array& a) {
  Varint(a.size());
  for (auto& e : a) value(e);
}

void Writer::props(Properties& p) {
  Varint(p.size());
  for (auto& [k, v] : p) {
    // name() wants a mutable string reference, so it gets a copy and the map's key stays
    // untouched.
    std::string key = k;
    name(key);
    value(v);
  }
}

bool Reader::Take(size_t n, const uint8_t*& out) {
  if (!ok()) return false;
  // Compares n with what is left; testing pos_ + n could overflow for a huge n. pos_ never passes
  // n_, so the subtraction cannot wrap.
  if (n > n_ - pos_) {
    Fail("message ends early");
    return false;
  }
  out = p_ + pos_;
  pos_ += n;
  return true;
}

// Rebuilds a number low bits first and rejects it if it needs more than the given bits: AC 02
// gives 0x2C | (2 << 7) = 300.
uint64_t Reader::Varint(int bits) {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t* b;
    if (!Take(1, b)) return 0;
    uint64_t part = *b & 0x7f;
    // The tenth byte has room for bit 63 alone; a larger part would lose its upper bits in the
    // shift.
    if (shift == 63 && part > 1) break;
    v |= part << shift;
    if (!(*b & 0x80)) {
      // One encoding per number, so that a message re-encodes to the bytes it came from.
      if (shift > 0 && part == 0) {
        Fail("overlong number");
        return 0;
      }
      if (bits < 64 && (v >> bits) != 0) {
        Fail("number out of range");
        return 0;
      }
      return v;
    }
  }
  Fail("number out of range");
  return 0;
}

void Reader::u8(uint8_t& v) {
  const uint8_t* b;
  v = Take(1, b) ? *b : 0;
}

void Reader::boolean(bool& v) {
  uint8_t b = 0;
  u8(b);
  // Any byte but 0 or 1 is refused, which keeps one encoding per bool.
  if (b > 1) Fail("bad bool");
  v = ok() && b == 1;
}

void Reader::u16(uint16_t& v) { v = static_cast<uint16_t>(Varint(16)); }
void Reader::u32(uint32_t& v) { v = static_cast<uint32_t>(Varint(32)); }

void Reader::i32(int32_t& v) {
  uint32_t z = static_cast<uint32_t>(Varint(32));
  // Undoes the zigzag of Writer::i32. The right-hand term is 0 for even z and all ones for odd z,
  // so 3 gives 1 ^ 0xFFFFFFFF = -2.
  v = static_cast<int32_t>((z >> 1) ^ (~(z & 1) + 1));
}

void Reader::f32(float& v) {
  const uint8_t* b;
  v = 0;
  if (!Take(4, b)) return;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(b[i]) << (8 * i);
  std::memcpy(&v, &bits, 4);
  // A NaN or infinity from a peer would poison positions and timers.
  if (!std::isfinite(v)) {
    v = 0;
    Fail("non-finite number");
  }
}

void Reader::f64(double& v) {
  const uint8_t* b;
  v = 0;
  if (!Take(8, b)) return;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[i]) << (8 * i);
  std::memcpy(&v, &bits, 8);
  if (!std::isfinite(v)) {
    v = 0;
    Fail("non-finite number");
  }
}

void Reader::str(std::string& s, size_t maxLen) {
  s.clear();
  uint64_t n = Varint(32);
  if (!ok()) return;
  // The cap is tested before any byte is taken or copied, so an oversized length costs no
  // allocation.
  if (n > maxLen) return Fail("string of " + std::to_string(n) + " bytes, at most " + std::to_string(maxLen));
  const uint8_t* b;
  if (Take(n, b)) s.assign(reinterpret_cast<const char*>(b), n);
}

void Reader::ReadArray(Value::Array& a, size_t depth) {
  a.clear();
  uint64_t n = Varint(32);
  if (!ok()) return;
  if (n > Limits::kMaxArray) return Fail("array of " + std::to_string(n) + " values");
  // Every value takes at least one byte: a count beyond what is left is a lie.
  if (n > n_ - pos_) return Fail("message ends early");
  // Both checks above must precede this, since n comes from the message and sets the size of the
  // allocation.
  a.reserve(n);
  for (uint64_t i = 0; i < n && ok(); ++i) ReadValue(a.emplace_back(), depth);
}

void Reader::ReadValue(Value& v, size_t depth) {
  uint8_t type = 0;
  u8(type);
  if (!ok()) return;
  switch (static_cast<ValueType>(type)) {
    case ValueType::Null:
      v = Value();
      break;
    case ValueType::Bool: {
      bool b;
      boolean(b);
      v = b;
      break;
    }
    case ValueType::Int: {
      int32_t i;
      i32(i);
      v = i;
      break;
    }
    case ValueType::Float: {
      float f;
      f32(f);
      v = f;
      break;
    }
    case ValueType::Double: {
      double d;
      f64(d);
      v = d;
      break;
    }
    case ValueType::String: {
      std::string s;
      str(s, Limits::kMaxText);
      v = std::move(s);
      break;
    }
    case ValueType::Bytes: {
      // Bytes and strings share a wire form, a length and then raw bytes, so str() serves both and
      // only the cap differs.
      std::string s;
      str(s, Limits::kMaxBytes);
      v = Bytes{std::vector<uint8_t>(s.begin(), s.end())};
      break;
    }
    case ValueType::Vec2: {
      Vec2 x;
      f32(x.x), f32(x.y);
      v = x;
      break;
    }
    case ValueType::Vec3: {
      Vec3 x;
      vec3(x);
      v = x;
      break;
    }
    case ValueType::Vec4: {
      Vec4 x;
      f32(x.x), f32(x.y), f32(x.z), f32(x.w);
      v = x;
      break;
    }
    case ValueType::Array: {
      // A value read through value() starts at depth 0, so with kMaxDepth 4 four nested arrays
      // decode and a fifth fails. In values() the outer list does not count as a level.
      if (depth + 1 > Limits::kMaxDepth) return Fail("arrays nested too deep");
      Value::Array a;
      ReadArray(a, depth + 1);
      v = std::move(a);
      break;
    }
    default:
      // A type byte this decoder does not know ends the message, because the length of its payload
      // is unknown and the next field could not be found.
      Fail("unknown value type " + std::to_string(type));
  }
}

void Reader::props(Properties& p) {
  p.clear();
  uint64_t n = Varint(32);
  if (!ok()) return;
  if (n > Limits::kMaxProperties) return Fail("too many properties");
  for (uint64_t i = 0; i < n && ok(); ++i) {
    std::string key;
    name(key);
    // Fail only records the error; the value read after it finds the Reader failed, and the ok()
    // test below keeps the entry out of p.
    if (key.empty()) Fail("empty property name");
    Value v;
    value(v);
    // emplace leaves an existing key alone and reports false, which is how a repeated name is
    // noticed.
    if (ok() && !p.emplace(std::move(key), std::move(v)).second) Fail("property named twice");
  }
}

}  // namespace eng::net
