#pragma once
#include <memory>
#include <string>

#include "platform/render/SdlGraphics.h"
#include "platform/render/Texture.h"

struct SDL_Surface;

namespace eng {

// A frame in memory drawn by SDL's software renderer: headless runs and screenshots need no
// video device.
class OffscreenTarget {
 public:
  OffscreenTarget(int width, int height);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  // False when SDL could not make the surface or renderer (then drawing does nothing).
  bool ok() const { return graphics_ != nullptr && renderer_ != nullptr; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  SdlGraphics& graphics();

  // The frame as RGBA8, rows top to bottom.
  Texture ReadPixels() const;
  // False with a message in `error` (and the log) when the file cannot be written.
  bool SavePng(const std::string& path, std::string* error = nullptr) const;

 private:
  int width_, height_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlGraphics> graphics_;
  std::unique_ptr<SdlGraphics> null_;  // drawn into when the target failed
  std::string error_;
};

}  // namespace eng
