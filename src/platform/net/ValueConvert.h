/*
 * Maps C++ types to and from Value through ValueAs specializations, each pairing a checked Read
 * with a Make. The vector form recurses into its element type, so vectors of vectors convert too.
 * ToValue is the shorthand for building a Value: it picks the conversion at compile time, and a
 * type without a specialization does not compile.
 */
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/net/wire/Value.h"

namespace eng::net {

// Typed reads of a received value: false when the sender sent another type.
template <class T>
struct ValueAs;

// On a mismatch out is left untouched, so a default put there beforehand survives. Numbers are not
// converted: an int32 value read as float returns false.
#define KELVARA_VALUE_AS(T)                            \
  template <>                                          \
  struct ValueAs<T> {                                  \
    static bool Read(const Value& v, T& out) {         \
      const T* p = v.get<T>();                         \
      if (p) out = *p;                                 \
      return p != nullptr;                             \
    }                                                  \
    static Value Make(const T& x) { return Value(x); } \
  };
KELVARA_VALUE_AS(bool)
KELVARA_VALUE_AS(int32_t)
KELVARA_VALUE_AS(float)
KELVARA_VALUE_AS(double)
KELVARA_VALUE_AS(std::string)
KELVARA_VALUE_AS(Bytes)
KELVARA_VALUE_AS(Vec2)
KELVARA_VALUE_AS(Vec3)
KELVARA_VALUE_AS(Vec4)
KELVARA_VALUE_AS(Value::Array)
#undef KELVARA_VALUE_AS

template <>
struct ValueAs<Value> {
  static bool Read(const Value& v, Value& out) {
    out = v;
    return true;
  }
  static Value Make(const Value& x) { return x; }
};

template <class T>
struct ValueAs<std::vector<T>> {
  static bool Read(const Value& v, std::vector<T>& out) {
    const Value::Array* a = v.get<Value::Array>();
    if (!a) return false;
    out.resize(a->size());
    // A bad element stops the read with out already resized: [1, 2, "x"] read as int32 returns
    // false and leaves three elements, so use out only on true.
    for (size_t i = 0; i < a->size(); ++i)
      if (!ValueAs<T>::Read((*a)[i], out[i])) return false;
    return true;
  }
  static Value Make(const std::vector<T>& xs) {
    Value::Array a;
    for (auto& x : xs) a.push_back(ValueAs<T>::Make(x));
    return Value(std::move(a));
  }
};

template <class T>
Value ToValue(const T& x) {
  // Character pointers and arrays have no ValueAs of their own, so their text is copied into a
  // string.
  if constexpr (std::is_same_v<T, const char*> || std::is_array_v<T>)
    return Value(std::string(x));
  else if constexpr (std::is_same_v<T, int>)
    return Value(static_cast<int32_t>(x));
  else
    return ValueAs<T>::Make(x);
}
inline Value ToValue(const char* s) { return Value(std::string(s)); }

}  // namespace eng::net
