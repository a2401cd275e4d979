/*
 * Declares the encoder and decoder with matching method names, so that a message's templated
 * Fields() compiles against either and visits its fields in the same order. kReading lets a
 * Fields() body add checks that apply only when decoding. Writer enforces no limits: it takes the
 * size arguments to match signatures, and Reader is the side that applies them. Reader does not
 * own its bytes, which must outlive it.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/wire/Limits.h"
#include "platform/net/wire/Value.h"

namespace eng::net {

// Little-endian, varint-packed encoder. Field methods take references so that one Fields()
// description of a message drives both the Writer and the Reader.
class Writer {
 public:
  static constexpr bool kReading = false;
  std::vector<uint8_t>& bytes() { return buf_; }

  void u8(uint8_t& v) { buf_.push_back(v); }
  void boolean(bool& v) { buf_.push_back(v ? 1 : 0); }
  void u16(uint16_t& v) { Varint(v); }
  void u32(uint32_t& v) { Varint(v); }
  void u64(uint64_t& v) { Varint(v); }
  // Zigzag moves the sign into bit 0, so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3.
  void i32(int32_t& v) { Varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31)); }
  void f32(float& v);
  void f64(double& v);
  void vec3(Vec3& v) { f32(v.x), f32(v.y), f32(v.z); }
  void str(std::string& s, size_t) { Blob(s.data(), s.size()); }
  void name(std::string& s) { str(s, Limits::kMaxName); }
  void text(std::string& s) { str(s, Limits::kMaxText); }
  void value(Value& v);
  void values(Value::Array& a);
  void props(Properties& p);
  template <class T>
  void list(std::vector<T>& items, size_t) {
    uint32_t n = static_cast<uint32_t>(items.size());
    u32(n);
    for (auto& item : items) item.Fields(*this);
  }

 private:
  void Varint(uint64_t v);
  void Blob(const void* p, size_t n);
  std::vector<uint8_t> buf_;
};

// The range-checked decoder: the first bad field records an error and every later read yields
// zeros, so a message is used only when ok() holds after its last field.
class Reader {
 public:
  static constexpr bool kReading = true;
  Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool atEnd() const { return pos_ == n_; }
  void Fail(const std::string& why) {
    // The text doubles as the failure flag, so why must not be empty, or ok() would stay true. The
    // first reason is kept, since later ones may only follow from it.
    if (error_.empty()) error_ = why;
  }

  void u8(uint8_t& v);
  void boolean(bool& v);
  void u16(uint16_t& v);
  void u32(uint32_t& v);
  void u64(uint64_t& v) { v = Varint(64); }
  void i32(int32_t& v);
  void f32(float& v);
  void f64(double& v);
  void vec3(Vec3& v) { f32(v.x), f32(v.y), f32(v.z); }
  void str(std::string& s, size_t maxLen);
  void name(std::string& s) { str(s, Limits::kMaxName); }
  void text(std::string& s) { str(s, Limits::kMaxText); }
  void value(Value& v) { ReadValue(v, 0); }
  void values(Value::Array& a) { ReadArray(a, 0); }
  void props(Properties& p);
  template <class T>
  void list(std::vector<T>& items, size_t maxCount) {
    uint32_t n = 0;
    u32(n);
    // Tested before items is touched, so a refused count leaves the old contents in place.
    if (n > maxCount)
      return Fail("list of " + std::to_string(n) + " items, at most " + std::to_string(maxCount));
    items.clear();
    // Stops after the first bad item, which stays in the list partly read; check ok() before using
    // items.
    for (uint32_t i = 0; i < n && ok(); ++i) items.emplace_back().Fields(*this);
  }

 private:
  uint64_t Varint(int bits);
  bool Take(size_t n, const uint8_t*& out);
  void ReadValue(Value& v, size_t depth);
  void ReadArray(Value::Array& a, size_t depth);

  const uint8_t* p_;
  size_t n_;
  // Moved only by Take, which keeps it at or below n_.
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace eng::net
