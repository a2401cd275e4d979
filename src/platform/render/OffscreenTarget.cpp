/*
 * Builds an RGBA surface, a software renderer over it and the graphics that draw through it, in
 * that order. If either SDL step fails, the error text is kept, ReadPixels returns its texture
 * unfilled and SavePng returns false.
 */
#include "platform/render/OffscreenTarget.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"

namespace eng {

namespace {
constexpr int kMaxSide = 16384;
}

// Sides are clamped to 1..16384, so a width of 0 makes a frame one pixel wide.
OffscreenTarget::OffscreenTarget(int width, int height)
    : width_(std::clamp(width, 1, kMaxSide)), height_(std::clamp(height, 1, kMaxSide)) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    error_ = std::string("cannot create offscreen target: ") + SDL_GetError();
    Log::Error("render: ", error_);
    return;
  }
  graphics_ = std::make_unique<SdlGraphics>(renderer_);
  graphics_->SetFrameSurface(surface_);
}

OffscreenTarget::~OffscreenTarget() {
  graphics_.reset();  // its textures belong to the renderer
  null_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

SdlGraphics& OffscreenTarget::graphics() {
  if (graphics_) return *graphics_;
  // Made once and kept, so callers get a usable reference even when the target failed.
  if (!null_) null_ = std::make_unique<SdlGraphics>(nullptr);
  return *null_;
}

Texture OffscreenTarget::ReadPixels() const {
  Texture out("frame", width_, height_);
  if (!renderer_) return out;
  // Drawing still held back has to reach the surface before its pixels are read.
  graphics_->Flush();
  // The pitch is four bytes a pixel: 2160 for a row of 540.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), width_ * 4) != 0)
    Log::Error("render: cannot read offscreen pixels: ", SDL_GetError());
  return out;
}

bool OffscreenTarget::SavePng(const std::string& path, std::string* error) const {
  if (!renderer_) {
    std::string msg = "cannot save frame to '" + path + "': " + error_;
    Log::Error("render: ", msg);
    if (error) *error = msg;
    return false;
  }
  graphics_->Flush();
  return SaveRendererPng(renderer_, path, error);
}

}  // namespace eng
