#pragma once
#include <string>

#include "platform/render/ScreenLayer.h"

namespace eng {

// A short note at the bottom of the screen ("Copied to the clipboard", a store that can't save).
// One at a time; a new one replaces the old. Drawn by a ToastLayer, which the app keeps for the
// whole run.
struct Toast {
  // seconds <= 0: stays until replaced or cleared.
  static void Show(const std::string& text, float seconds);
  static void Clear();
  static const std::string& Current();  // empty when none shows
};

class ToastLayer : public ScreenLayer {
 public:
  ToastLayer() { sortOrder = 1000; }
  void Update() override;
  void DrawScreen(Graphics& g) override;
};

}  // namespace eng
