#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/render/Graphics.h"

namespace kel {

// Decides when the window loop may sleep. A frame that showed something new, or ran while some
// subsystem was live or an event came in, keeps the loop at the display's rate; after a couple of
// quiet frames it waits for the next event, the next delayed call, or a slow tick at the latest
// (which catches anything that changes without asking for frames).
class FramePacer {
 public:
  static constexpr double kStep = 1.0 / 60;      // the step of the first frame after a sleep
  static constexpr double kMaxStep = 0.1;        // a stall longer than this is not caught up on
  static constexpr double kIdleTick = 0.25;      // the longest sleep
  static constexpr double kServiceTick = 0.02;   // the longest sleep while a room connection is open
  static constexpr int kQuietFramesBeforeSleep = 2;

  struct Step {
    double skip = 0;  // seconds the clocks move on without running anything
    float dt = 0;     // the frame's step
  };

  // The next frame's step, from the real seconds since the last frame.
  Step Next(double elapsed) const;
  // After a frame: whether it looked different from the last one drawn, and whether anything asked
  // for frames (a live subsystem, an event).
  void AfterFrame(bool changed, bool busy);
  bool idle() const { return quiet_ >= kQuietFramesBeforeSleep; }
  // Milliseconds to wait for an event while idle: until the next due call (game time), capped by
  // the tick. Zero while not idle.
  int WaitMs(double gameNow, double nextDue, bool serviceOpen) const;
  // Marks that the loop has slept, so the next Next() clamps the step.
  void Slept() { slept_ = true; }

 private:
  int quiet_ = 0;
  mutable bool slept_ = false;
};

// A drawing target that draws nothing and keeps a fingerprint of what it was asked to draw: two
// frames with the same value() look the same. exact() also tells changes too small to see (a
// slow settle creeping by hundredths of a pixel): worth running frames for, not drawing.
class FrameFingerprint : public eng::Graphics {
 public:
  FrameFingerprint(int w, int h) : w_(w), h_(h) {}
  void Resize(int w, int h) { w_ = w, h_ = h; }
  void Reset() { hash_ = exact_ = 1469598103934665603ull; }
  uint64_t value() const { return hash_; }
  uint64_t exact() const { return exact_; }

  int width() const override { return w_; }
  int height() const override { return h_; }
  void Clear(eng::Color c) override;
  void DrawQuad(const eng::Texture* tex, eng::Vec2 center, eng::Vec2 size, float rotationDeg,
                eng::Color tint) override;
  void DrawTriangles(const eng::Texture* tex, const std::vector<eng::Vertex>& verts,
                     const std::vector<int>& indices) override;
  void SetClip(std::optional<eng::RectF> clip) override;

 private:
  void Mix(uint64_t v);
  void Mix(float f);
  void MixPx(float px);
  void MixExact(float f);
  void MixDeg(float deg);
  void Mix(eng::Color c);
  void Mix(const eng::Texture* t);
  int w_, h_;
  uint64_t hash_ = 1469598103934665603ull;
  uint64_t exact_ = 1469598103934665603ull;
};

}  // namespace kel
