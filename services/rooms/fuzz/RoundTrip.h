#pragma once
// The codec fuzz target's check, in a header so that a test can hold it to what it must catch.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/net/wire/Messages.h"

namespace rooms::fuzz {

// A message's fields as its Fields() list walks them, floats as their bits: two messages are the
// same when their walks read the same.
class FieldWalk {
 public:
  static constexpr bool kReading = false;
  std::string out;
  bool reorderable = false;  // a property map of two or more keys: the encoder writes them sorted

  void u8(uint8_t& v) { Put('u', v); }
  void boolean(bool& v) { Put('b', v); }
  void u16(uint16_t& v) { Put('u', v); }
  void u32(uint32_t& v) { Put('u', v); }
  void u64(uint64_t& v) { Put('u', v); }
  void i32(int32_t& v) { Put('i', v); }
  void f32(float& v) { Put('f', Bits<uint32_t>(v)); }
  void f64(double& v) { Put('d', Bits<uint64_t>(v)); }
  void vec3(eng::Vec3& v) { f32(v.x), f32(v.y), f32(v.z); }
  void str(std::string& s, size_t) { Blob('s', s); }
  void name(std::string& s) { Blob('s', s); }
  void text(std::string& s) { Blob('s', s); }
  void value(eng::net::Value& v) {
    Put('t', static_cast<int>(v.type()));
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
            Blob('s', x);
          else if constexpr (std::is_same_v<T, eng::net::Bytes>)
            Blob('y', std::string(x.data.begin(), x.data.end()));
          else if constexpr (std::is_same_v<T, eng::Vec2>)
            f32(x.x), f32(x.y);
          else if constexpr (std::is_same_v<T, eng::Vec3>)
            vec3(x);
          else if constexpr (std::is_same_v<T, eng::net::Vec4>)
            f32(x.x), f32(x.y), f32(x.z), f32(x.w);
          else if constexpr (std::is_same_v<T, eng::net::Value::Array>)
            values(x);
        },
        v.storage());
  }
  void values(eng::net::Value::Array& a) {
    Put('n', a.size());
    for (auto& v : a) value(v);
  }
  void props(eng::net::Properties& p) {
    reorderable = reorderable || p.size() > 1;
    Put('n', p.size());
    for (auto& [k, v] : p) {
      Blob('k', k);
      value(v);
    }
  }
  template <class T>
  void list(std::vector<T>& items, size_t) {
    Put('n', items.size());
    for (auto& item : items) item.Fields(*this);
  }

 private:
  template <class B, class F>
  static B Bits(F v) {
    B b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  template <class N>
  void Put(char tag, N v) {
    out += tag + std::to_string(v) + ' ';
  }
  void Blob(char tag, const std::string& s) { out += tag + std::to_string(s.size()) + ':' + s + ' '; }
};

template <class M>
FieldWalk Walk(const M& m) {
  FieldWalk w;
  M copy = m;
  copy.Fields(w);
  return w;
}

template <class Variant>
std::optional<Variant> Decode(const std::vector<uint8_t>& bytes, std::string& error) {
  if constexpr (std::is_same_v<Variant, eng::net::msg::ClientMessage>)
    return eng::net::msg::DecodeClient(bytes.data(), bytes.size(), error);
  else
    return eng::net::msg::DecodeServer(bytes.data(), bytes.size(), error);
}

// Empty when `decoded`, what a decoder made of `input`, survives the trip: it encodes to bytes
// that decode to the same message and encode to the same bytes again, and those are the input's
// own (a property map of two or more keys may come back sorted: then only as long).
template <class Variant>
std::string RoundTripFault(const Variant& decoded, const uint8_t* input, size_t size) {
  auto encode = [](const Variant& v) {
    return std::visit([](const auto& m) { return eng::net::msg::Encode(m); }, v);
  };
  auto walk = [](const Variant& v) { return std::visit([](const auto& m) { return Walk(m); }, v); };
  std::vector<uint8_t> again = encode(decoded);
  std::string error;
  std::optional<Variant> back = Decode<Variant>(again, error);
  if (!back) return "its encoding does not decode: " + error;
  FieldWalk first = walk(decoded), second = walk(*back);
  if (back->index() != decoded.index() || second.out != first.out)
    return "decodes to another message: " + first.out + "then " + second.out;
  if (encode(*back) != again) return "encodes to other bytes the second time";
  if (again.size() != size)
    return "encodes to " + std::to_string(again.size()) + " bytes from " + std::to_string(size);
  if (!first.reorderable && std::memcmp(again.data(), input, size) != 0) return "encodes to other bytes";
  return "";
}

// Both directions' decoders on arbitrary bytes: the first fault found, or empty.
inline std::string CheckBytes(const uint8_t* data, size_t size) {
  std::string error, fault;
  if (auto m = eng::net::msg::DecodeClient(data, size, error)) fault = RoundTripFault(*m, data, size);
  if (!fault.empty()) return "as a client message: " + fault;
  if (auto m = eng::net::msg::DecodeServer(data, size, error)) fault = RoundTripFault(*m, data, size);
  if (!fault.empty()) return "as a server message: " + fault;
  return "";
}

}  // namespace rooms::fuzz
