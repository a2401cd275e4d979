#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/RectTransform.h"

namespace kel {

// A horizontal strip of UI elements, one of them selected and shown larger. A swipe beyond
// SwipeThreshold moves the selection by one element (never past either end) and the strip snaps
// there within a third of a second; a smaller gesture snaps back. The two carousels differ only in
// how they read the gesture.
class CarouselStrip : public eng::Component {
 public:
  std::vector<eng::RectTransform*> Elements;  // left to right
  float ScaleMin = 0.7f;
  float ScaleMax = 1;
  eng::Vec2 Spacing{30, 0};  // only x is used
  int SwipeThreshold = 30;   // screen pixels
  int currentSelection = 1;

  bool UserInteractionEnabled() const { return userInteraction; }
  void SetUserInteractionEnabled(bool on) { userInteraction = on; }
  float ScrollDelta() const { return positionDelta < 0 ? -positionDelta : positionDelta; }
  // The element shown larger.
  int SelectedIndex() const { return moveRight ? currentSelection - 1 : currentSelection; }
  float Position() const { return position; }

  void Start() override;

 protected:
  // The gesture of this frame: sets positionDelta, processInput and, for a touch that the strip
  // follows, position.
  virtual void ReadGesture() = 0;
  // Steps 2 to 4 of a frame: settle, step on a swipe, lay out.
  void Animate();
  void SwipeDidEnd();
  float Pitch(int i) const;  // element i's width plus the spacing
  float OffsetOf(int index) const;

  bool userInteraction = true;
  float position = 0;
  float lastPosition = 0;
  float offset = 0;
  float time = 0;
  float positionDelta = 0;
  bool moveRight = true;  // as Start sets it: the first element is the selected one from the outset
  bool processInput = true;
};

// Reads the one touching finger: the strip follows it while it moves.
class Carousel : public CarouselStrip {
 public:
  void Update() override;

 protected:
  void ReadGesture() override;

 private:
  bool CoveredAt(eng::Vec2 px) const;

  float startX = 0;
  bool touching = false;
};

}  // namespace kel
