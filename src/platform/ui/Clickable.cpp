/*
 * Sizes the tap circle from the object's world scale and fires onClick only while the object is
 * usable.
 */
#include "platform/ui/Clickable.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace eng {

float Clickable::WorldRadius() const {
  Vec3 s = transform().lossyScale();
  // Absolute values keep mirrored objects tappable: scale (-2, 1) doubles the radius.
  return radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

bool Clickable::Press() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace eng
