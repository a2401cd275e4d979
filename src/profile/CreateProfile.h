#pragma once
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/RectTransform.h"

namespace kel {

// The swipe carousel of pictures on the login panel: one page per picture, a drag beyond
// swipeThrustHold turns one page and the strip settles there within a third of a second. It
// stores nothing.
class CreateProfile : public eng::Component {
 public:
  std::vector<eng::RectTransform*> introImages;
  eng::RectTransform* cartoonWindow = nullptr;  // its width is the page width
  float spaceBetweenProfileImages = 30;
  float swipeThrustHold = 30;  // screen pixels
  int pageCount = 1;
  bool startWelcomeScreen = false;

  std::string side = "right";
  float screenPosition = 0;
  float lastScreenPosition = 0;
  float lerpTimer = 0;
  float lerpPage = 0;
  float dragAmount = 0;
  bool canSwipe = false;

  void Start() override;
  void Update() override;
  // One layout step: places the pictures and grows the current one.
  void MoveTo();
  int CurrentPicture() const { return side == "right" ? pageCount - 1 : pageCount; }

 private:
  void CompleteSwipe();
  float Page() const { return pageWidth + spaceBetweenProfileImages; }
  float pageWidth = 0;
  float pressX = 0;
};

}  // namespace kel
