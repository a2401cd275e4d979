/*
 * Turns a row of pictures into a strip that follows the pointer. Update reads the drag,
 * CompleteSwipe picks the page to settle on, and MoveTo places and scales the pictures from
 * screenPosition in the same frame. Resetting lerpTimer to zero is what starts a settling move.
 */
#include "profile/CreateProfile.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Graphic.h"

namespace kel {

void CreateProfile::Start() {
  // Null entries go first, because MoveTo uses the pictures without a check.
  introImages.erase(std::remove(introImages.begin(), introImages.end(), nullptr), introImages.end());
  pageWidth = cartoonWindow ? cartoonWindow->geometry().rect.w : 0;
  for (size_t j = 1; j < introImages.size(); ++j) introImages[j]->anchoredPosition.x = Page() * j;
  startWelcomeScreen = true;
  side = "right";
}

void CreateProfile::Update() {
  if (!startWelcomeScreen) return;
  lerpTimer += eng::Time::deltaTime();
  if (lerpTimer < 0.333f) {
    // The strip moves left as pages advance, hence the minus: with a page of 630, picture 2 is
    // centred at -1260.
    screenPosition = eng::Lerp(lastScreenPosition, -lerpPage, lerpTimer * 3);
    lastScreenPosition = screenPosition;
  }
  if (eng::Input* in = eng::Input::current()) {
    const float x = in->position().x;
    if (in->pointerDown()) {
      canSwipe = true;
      pressX = x;
      dragAmount = 0;
    }
    if ((in->pointerHeld() || in->pointerUp()) && canSwipe) {
      dragAmount = x - pressX;
      screenPosition = lastScreenPosition + dragAmount;
    }
    const int count = static_cast<int>(introImages.size());
    if (std::fabs(dragAmount) > swipeThrustHold && canSwipe) {
      // One press turns at most one page; the next needs a new pointerDown.
      canSwipe = false;
      lastScreenPosition = screenPosition;
      if (pageCount < count)
        CompleteSwipe();
      else if (dragAmount < 0)
        lerpTimer = 0;  // already on the last page
      else
        CompleteSwipe();
    }
    // A drag that does not exceed the threshold settles back, one of exactly the threshold included.
    if (in->pointerUp() && std::fabs(dragAmount) <= swipeThrustHold) lerpTimer = 0;
  }
  MoveTo();
}

void CreateProfile::CompleteSwipe() {
  lastScreenPosition = screenPosition;
  if (dragAmount > swipeThrustHold) {  // back
    if (pageCount == 0) {
      lerpPage = 0;
    } else {
      // pageCount is the current index plus one after a forward swipe, but the index itself after
      // a backward one. From picture 2 (pageCount 3, "right") a back swipe gives 3 - 2 = 1, and
      // the next one takes off only 1.
      pageCount = std::max(0, pageCount - (side == "right" ? 2 : 1));
      side = "left";
      lerpPage = Page() * pageCount;
    }
  } else if (dragAmount < -swipeThrustHold) {  // forward
    if (side == "left") ++pageCount;
    lerpPage = Page() * pageCount;
    ++pageCount;
    side = "right";
  }
  lerpTimer = 0;
}

void CreateProfile::MoveTo() {
  const float dt = eng::Time::deltaTime();
  // Capped at 1 so that a long frame cannot carry the scale past its target.
  const float k = std::min(1.f, dt * 5);
  const int current = CurrentPicture();
  for (size_t j = 0; j < introImages.size(); ++j) {
    eng::RectTransform* pic = introImages[j];
    pic->anchoredPosition = {screenPosition + Page() * j, 0};
    const bool isCurrent = static_cast<int>(j) == current;
    const float target = isCurrent ? 1.2f : 0.7f;
    eng::Vec3& s = pic->transform().localScale;
    s = eng::Approach(s, {target, target, target}, k);
    if (auto* g = pic->GetComponent<eng::Graphic>()) g->color.a = isCurrent ? 1 : 0.5f;
  }
}

}  // namespace kel
