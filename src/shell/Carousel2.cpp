#include "shell/Carousel2.h"

#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"

namespace kel {

void Carousel2::Update() {
  ReadGesture();
  Animate();
}

// The frame of the press carries the jump from wherever the pointer was before: not a movement.
void Carousel2::ReadGesture() {
  eng::Input* in = eng::Input::current();
  if (!processInput || !pressed || !in || in->pointerDown()) return;
  positionDelta = in->delta().x;
}

void Carousel2::OnPointerDown(const eng::PointerEventData& e) {
  if (!userInteraction) return;
  pressed = true;
  SetChildrenCatchPointer(false);
  if (e.dragging) {
    positionDelta = e.delta.x;
  } else {
    processInput = true;
    positionDelta = 0;
  }
}

// A gesture that does not exceed the threshold snaps back, one of exactly the threshold included.
void Carousel2::OnPointerUp(const eng::PointerEventData&) {
  if (!userInteraction) return;
  if (std::fabs(positionDelta) <= SwipeThreshold) time = 0;
  processInput = false;
  pressed = false;
  SetChildrenCatchPointer(true);
}

// While a gesture runs, the pictures inside must not take the pointer from the carousel.
void Carousel2::SetChildrenCatchPointer(bool on) {
  if (on) {
    for (auto& g : muted)
      if (g) g->raycastTarget = true;
    muted.clear();
    return;
  }
  auto* own = GetComponent<eng::Graphic>();
  std::vector<eng::GameObject*> stack(gameObject()->children().begin(), gameObject()->children().end());
  while (!stack.empty()) {
    eng::GameObject* o = stack.back();
    stack.pop_back();
    for (auto* g : o->GetComponents<eng::Graphic>())
      if (g != own && g->raycastTarget) {
        g->raycastTarget = false;
        muted.emplace_back(g);
      }
    stack.insert(stack.end(), o->children().begin(), o->children().end());
  }
}

}  // namespace kel
