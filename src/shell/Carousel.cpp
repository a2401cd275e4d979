/*
 * Lays a row of elements out from one running position and moves a selection along it by swipes.
 * Each frame Carousel::Update reads the gesture first, then Animate settles the row, takes at most
 * one step through SwipeDidEnd and places and scales the elements. currentSelection is read
 * together with moveRight: after a step right it is one past the selected index, after a step left
 * it is the index itself.
 */
#include "shell/Carousel.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace kel {

float CarouselStrip::Pitch(int i) const { return Elements[i]->sizeDelta.x + Spacing.x; }

// The distance from element 0 to this one. With widths of 200 and a spacing of 30, index 2 gives
// 460; the row then heads for -460, which puts element 2 at x 0.
float CarouselStrip::OffsetOf(int index) const {
  float sum = 0;
  for (int i = 0; i < index && i < static_cast<int>(Elements.size()); ++i) sum += Pitch(i);
  return sum;
}

void CarouselStrip::Start() {
  // Null entries go first, since Pitch and the layout use the pointers unchecked.
  Elements.erase(std::remove(Elements.begin(), Elements.end(), nullptr), Elements.end());
  for (size_t i = 1; i < Elements.size(); ++i) {
    eng::RectTransform* prev = Elements[i - 1];
    Elements[i]->anchoredPosition.x = prev->anchoredPosition.x + Pitch(static_cast<int>(i) - 1);
    Elements[i]->transform().localScale = {ScaleMin, ScaleMin, Elements[i]->transform().localScale.z};
  }
  moveRight = true;
  userInteraction = true;
}

void CarouselStrip::Animate() {
  const float dt = eng::Time::deltaTime();
  time += dt;
  if (time < 0.333f) {
    position = eng::Lerp(lastPosition, -offset, time * 3);
    lastPosition = position;
  }
  const int count = static_cast<int>(Elements.size());
  if (std::fabs(positionDelta) > SwipeThreshold && processInput) {
    lastPosition = position;
    processInput = false;  // one step per gesture
    if (currentSelection < count)
      SwipeDidEnd();
    else if (currentSelection == count && positionDelta > 0)
      SwipeDidEnd();
    else if (currentSelection == count)
      time = 0;
  }
  const float k = std::min(1.f, dt * 5);
  const int selected = SelectedIndex();
  float x = position;
  for (int i = 0; i < count; ++i) {
    eng::RectTransform* el = Elements[i];
    el->anchoredPosition.x = x;
    x += Pitch(i);
    const float target = i == selected ? ScaleMax : ScaleMin;
    eng::Vec3& s = el->transform().localScale;
    s = eng::Approach(s, {target, target, 0}, k);
  }
}

void CarouselStrip::SwipeDidEnd() {
  lastPosition = position;
  const int count = static_cast<int>(Elements.size());
  int target = 0;
  if (positionDelta > 0) {  // the finger went right: the selection goes left
    time = 0;
    // Here 0 means element 0 is already selected after a step left, so the row only returns to its
    // start.
    if (currentSelection == 0) {
      offset = 0;
      return;
    }
    // Turns "one past" back into an index before stepping. From element 2 (value 3) this gives 2,
    // then the next line but one gives 1. From element 0 (value 1) it gives 0, and the max holds
    // it there.
    if (moveRight) --currentSelection;
    moveRight = false;
    currentSelection = std::max(0, currentSelection - 1);
    target = currentSelection;
  } else if (positionDelta < 0) {
    time = 0;
    if (currentSelection == count) {
      target = count - 1;
    } else {
      // The reverse switch: element 1 after a step left (value 1) becomes 2, which is the new
      // target, and the value ends at 3.
      if (!moveRight) ++currentSelection;
      moveRight = true;
      target = currentSelection;
      ++currentSelection;
    }
  } else {
    return;
  }
  offset = OffsetOf(target);
}

void Carousel::Update() {
  // While interaction is off Animate is skipped too, so the row stands still where it is.
  if (!userInteraction) {
    processInput = false;
    return;
  }
  ReadGesture();
  Animate();
}

// A panel opened over the strip takes the press, as it would from a button under it.
bool Carousel::CoveredAt(eng::Vec2 px) const {
  eng::EventSystem* events = eng::EventSystem::current();
  eng::Graphic* hit = events ? events->Raycast(px) : nullptr;
  if (!hit) return false;
  // A hit on the strip or on something inside it does not count as covered, so the walk goes up
  // the parents looking for this object.
  for (const eng::GameObject* o = hit->gameObject(); o; o = o->parent())
    if (o == gameObject()) return false;
  return true;
}

// A gesture that does not exceed the threshold snaps back, one of exactly the threshold included.
void Carousel::ReadGesture() {
  eng::Input* in = eng::Input::current();
  if (!in) return;
  const eng::Vec2 px = in->position();
  if (in->pointerDown()) {
    auto* rt = GetComponent<eng::RectTransform>();
    touching = (!rt || rt->geometry().ContainsScreenPoint(px)) && !CoveredAt(px);
    if (touching) {
      startX = px.x;
      processInput = true;
      positionDelta = 0;
    }
  }
  if (touching && processInput && (in->pointerHeld() || in->pointerUp())) {
    positionDelta = px.x - startX;
    position = lastPosition + positionDelta;
  }
  if (touching && in->pointerUp()) {
    if (std::fabs(positionDelta) <= SwipeThreshold) time = 0;
    touching = false;
  }
}

}  // namespace kel
