#pragma once
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

// What makes a scene object a piece template: an INACTIVE object in the scene carrying this
// component, whose `make` builds one fresh, active piece object (PuckColor with its suit, BoardBody,
// tagged "Puck", SpriteRenderer, PuckAnimator, ...). Components have no generic copy,
// so a template holds the recipe of its copies rather than being duplicated field by field.
//
// The copy contract (CopyTemplate): `make` runs inside one engine build, so the copy's components
// wake together once it is placed; the copy is named after the template, stands at the requested
// world point with no rotation, and is active. The template itself is never touched.
class PieceTemplate : public eng::Component {
 public:
  std::function<eng::GameObject*(eng::Engine&)> make;
};

// A copy of the piece template `tmpl` at `at` (world). Null, with an error in the log, when `tmpl`
// is missing or carries no recipe.
eng::GameObject* CopyTemplate(const eng::GameObject* tmpl, eng::Vec3 at);

}  // namespace kel
