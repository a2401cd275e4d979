/*
 * Defines a tagged value that holds one of eleven types, and the string-keyed map built from it.
 * The variant's active index doubles as the type id, so no separate tag has to be kept in step.
 */
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/Math.h"

namespace eng::net {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Vec4&) const = default;
};

struct Bytes {
  std::vector<uint8_t> data;
  bool operator==(const Bytes&) const = default;
};

// The argument and property types that travel between devices. Ids are wire values: never renumber.
enum class ValueType : uint8_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  Double = 4,
  String = 5,
  Bytes = 6,
  Vec2 = 7,
  Vec3 = 8,
  Vec4 = 9,
  Array = 10,
};

class Value {
 public:
  using Array = std::vector<Value>;
  using Storage =
      std::variant<std::monostate, bool, int32_t, float, double, std::string, Bytes, Vec2, Vec3, Vec4, Array>;

  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int32_t i) : v_(i) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(d) {}
  // Without this overload a string literal would pick the bool constructor, since pointer to bool
  // is a built-in conversion. The pointer must not be null.
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(Vec2 v) : v_(v) {}
  Value(Vec3 v) : v_(v) {}
  Value(Vec4 v) : v_(v) {}
  Value(Array a) : v_(std::move(a)) {}

  // Relies on Storage listing its alternatives in the order of the ValueType ids: std::string is
  // alternative 5, and String is 5. Insert a type in one only and every later id is wrong.
  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool isNull() const { return v_.index() == 0; }
  template <class T>
  const T* get() const {
    // Gives null unless T is exactly the held type; an Int is not readable as float.
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }
  // Types must match too: Int 1 differs from Float 1.
  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

using Properties = std::map<std::string, Value>;

// Merges a change into properties: a null value removes its key.
void MergeProperties(Properties& into, const Properties& change);

const char* ValueTypeName(ValueType t);

}  // namespace eng::net
