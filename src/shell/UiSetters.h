#pragma once
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/ui/Text.h"

namespace kel {

// The menu controllers' setters for scene objects that may be missing: a missing one is skipped.
inline void SetActive(eng::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}

inline void SetText(eng::Text* t, const std::string& s) {
  if (t) t->text = s;
}

}  // namespace kel
