#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace eng {

// Settings for everything at and below its object: alpha multiplies their drawing;
// interactable false disables the selectables below; blocksRaycasts false lets the pointer
// pass through them.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  // Above 0, the object is still drawn after it was switched off, at this share of its alpha:
  // a closing fade. Being off, it answers no check and catches no pointer meanwhile.
  float closingAlpha = 0;

  // Whether every enabled group at and above `obj` allows interaction / raycasts.
  static bool AllowsInteraction(const GameObject* obj);
  static bool AllowsRaycasts(const GameObject* obj);
};

inline bool CanvasGroup::AllowsInteraction(const GameObject* obj) {
  for (const GameObject* o = obj; o; o = o->parent())
    for (auto* g : o->GetComponents<CanvasGroup>())
      if (g->enabled() && !g->interactable) return false;
  return true;
}

inline bool CanvasGroup::AllowsRaycasts(const GameObject* obj) {
  for (const GameObject* o = obj; o; o = o->parent())
    for (auto* g : o->GetComponents<CanvasGroup>())
      if (g->enabled() && !g->blocksRaycasts) return false;
  return true;
}

}  // namespace eng
