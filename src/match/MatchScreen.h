#pragma once
#include "platform/engine/Math.h"

// Screen parts that both match controllers show alike.

namespace eng {
class Animator;
class GameObject;
class SpriteRenderer;
class Text;
}  // namespace eng

namespace kel {

// Where a badge of the match screen lies on the board (z = 0): the target a credited piece or the
// queen flies to. A badge without a screen rect, or a scene without a camera, gives its own position.
eng::Vec3 BadgeWorld(const eng::GameObject* badge);

// One side's queen notice: its label takes the text and its banner pops up ("show").
void ShowQueenNotice(eng::Text* label, eng::Animator* banner, const char* text);

// A slider lit for the side on turn or dimmed for the waiting one: the handle (touchable only when
// lit) and its strip take the tint.
void LightSlider(eng::GameObject* handle, eng::SpriteRenderer* strip, bool lit, eng::Color enabled, eng::Color disabled);

}  // namespace kel
