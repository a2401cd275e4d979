/*
 * Applies a set of property changes to a property map, and names value types for display.
 */
#include "platform/net/wire/Value.h"

namespace eng::net {

void MergeProperties(Properties& into, const Properties& change) {
  for (const auto& [key, value] : change) {
    // Null means removal, so a merge never stores one; erasing an absent key does nothing. Other
    // values replace the old one whole: arrays are not merged element by element.
    if (value.isNull())
      into.erase(key);
    else
      into[key] = value;
  }
}

const char* ValueTypeName(ValueType t) {
  switch (t) {
    case ValueType::Null:
      return "null";
    case ValueType::Bool:
      return "bool";
    case ValueType::Int:
      return "int";
    case ValueType::Float:
      return "float";
    case ValueType::Double:
      return "double";
    case ValueType::String:
      return "string";
    case ValueType::Bytes:
      return "bytes";
    case ValueType::Vec2:
      return "vec2";
    case ValueType::Vec3:
      return "vec3";
    case ValueType::Vec4:
      return "vec4";
    case ValueType::Array:
      return "array";
  }
  return "?";
}

}  // namespace eng::net
