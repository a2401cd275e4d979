#pragma once

namespace eng {

// The size in pixels of the frame being drawn: the window's drawable area, or the offscreen
// target of a headless run. Set by the app before each frame; cameras and the UI canvas read it.
struct Screen {
  static inline int width = 540;
  static inline int height = 960;
};

}  // namespace eng
