#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

namespace eng {

// Named colour parameters shared by every picture that holds this material: changing one
// recolours all of them at once (the board background's gradient).
class Material {
 public:
  explicit Material(std::string name = "") : name(std::move(name)) {}
  std::string name;

  void SetColor(const std::string& property, Color c);
  // `fallback` when the property was never set.
  Color GetColor(const std::string& property, Color fallback = Color::White()) const;
  bool HasColor(const std::string& property) const;

 private:
  std::vector<std::pair<std::string, Color>> colors_;
};

}  // namespace eng
