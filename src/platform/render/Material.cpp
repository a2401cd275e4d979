/*
 * Stores colours as name and value pairs searched from the front; SetColor overwrites a matching
 * entry and appends only when there is none, so each name occurs once.
 */
#include "platform/render/Material.h"

namespace eng {

void Material::SetColor(const std::string& property, Color c) {
  for (auto& [name, color] : colors_)
    if (name == property) {
      color = c;
      return;
    }
  colors_.emplace_back(property, c);
}

Color Material::GetColor(const std::string& property, Color fallback) const {
  for (auto& [name, color] : colors_)
    if (name == property) return color;
  return fallback;
}

bool Material::HasColor(const std::string& property) const {
  for (auto& [name, color] : colors_)
    if (name == property) return true;
  return false;
}

}  // namespace eng
