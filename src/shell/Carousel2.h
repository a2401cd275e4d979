#pragma once
#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/ui/PointerHandler.h"
#include "shell/Carousel.h"

namespace kel {

// Reads the pointer events on the carousel's own picture; only a quick flick (the movement of a
// single frame) beyond the threshold steps, and the strip does not follow the finger.
class Carousel2 : public CarouselStrip, public eng::PointerHandler {
 public:
  Carousel2() {
    userInteraction = false;  // switched on when the carousel starts
    processInput = false;
  }

  void Update() override;
  void OnPointerDown(const eng::PointerEventData& e) override;
  void OnPointerUp(const eng::PointerEventData& e) override;

 protected:
  void ReadGesture() override;

 private:
  void SetChildrenCatchPointer(bool on);
  bool pressed = false;
  std::vector<eng::Ref<eng::Graphic>> muted;
};

}  // namespace kel
