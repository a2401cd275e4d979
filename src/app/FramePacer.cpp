#include "app/FramePacer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/Texture.h"

namespace kel {

FramePacer::Step FramePacer::Next(double elapsed) const {
  Step s;
  elapsed = std::max(0.0, elapsed);
  if (slept_) {
    // Nothing moved while we slept: the clocks catch up at once, the frame itself is an ordinary one.
    slept_ = false;
    s.dt = float(std::min(elapsed, kStep));
    s.skip = elapsed - s.dt;
  } else {
    // A long stall (a dragged window) must not fast-forward the game.
    s.dt = float(std::min(elapsed, kMaxStep));
  }
  return s;
}

void FramePacer::AfterFrame(bool changed, bool busy) {
  if (changed || busy)
    quiet_ = 0;
  else if (quiet_ < kQuietFramesBeforeSleep)
    ++quiet_;
}

int FramePacer::WaitMs(double gameNow, double nextDue, bool serviceOpen) const {
  if (!idle()) return 0;
  double wait = serviceOpen ? kServiceTick : kIdleTick;
  if (nextDue - gameNow < wait) wait = std::max(0.0, nextDue - gameNow);
  return int(std::ceil(wait * 1000));
}

namespace {
void Fold(uint64_t& h, uint64_t v) {
  h ^= v;
  h *= 1099511628211ull;
  h ^= h >> 29;
}
}  // namespace

void FrameFingerprint::Mix(uint64_t v) {
  Fold(hash_, v);
  Fold(exact_, v);
}

void FrameFingerprint::Mix(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Mix(uint64_t(bits));
}

void FrameFingerprint::MixExact(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Fold(exact_, bits);
}

// What cannot show on screen does not count: an eighth of a pixel, a twentieth of a degree, a
// 512th of a colour channel (a slow settle somewhere must not keep the window drawing).
void FrameFingerprint::MixPx(float px) {
  Fold(hash_, uint64_t(int64_t(std::lround(double(px) * 8))));
  MixExact(px);
}
void FrameFingerprint::MixDeg(float deg) {
  Fold(hash_, uint64_t(int64_t(std::lround(double(deg) * 20))));
  MixExact(deg);
}

void FrameFingerprint::Mix(eng::Color c) {
  for (float ch : {c.r, c.g, c.b, c.a}) {
    Fold(hash_, uint64_t(int64_t(std::lround(double(ch) * 512))));
    MixExact(ch);
  }
}

void FrameFingerprint::Mix(const eng::Texture* t) {
  Mix(uint64_t(reinterpret_cast<uintptr_t>(t)));
  if (t) Mix(t->version);
}

void FrameFingerprint::Clear(eng::Color c) {
  Mix(uint64_t(1));
  Mix(uint64_t(w_) << 32 | uint32_t(h_));
  Mix(c);
}

void FrameFingerprint::DrawQuad(const eng::Texture* tex, eng::Vec2 center, eng::Vec2 size, float rotationDeg,
                                eng::Color tint) {
  // Wholly off the frame (a carousel's far cards): unseen.
  float reach = 0.5f * (std::fabs(size.x) + std::fabs(size.y));
  if (center.x + reach < 0 || center.y + reach < 0 || center.x - reach > w_ || center.y - reach > h_) return;
  Mix(uint64_t(2));
  Mix(tex);
  MixPx(center.x), MixPx(center.y), MixPx(size.x), MixPx(size.y), MixDeg(rotationDeg);
  Mix(tint);
}

void FrameFingerprint::DrawTriangles(const eng::Texture* tex, const std::vector<eng::Vertex>& verts,
                                     const std::vector<int>& indices) {
  Mix(uint64_t(3));
  Mix(tex);
  for (const auto& v : verts) {
    MixPx(v.pos.x), MixPx(v.pos.y), Mix(v.uv.x), Mix(v.uv.y);
    Mix(v.color);
  }
  for (int i : indices) Mix(uint64_t(uint32_t(i)));
}

void FrameFingerprint::SetClip(std::optional<eng::RectF> clip) {
  Mix(uint64_t(4));
  if (clip) MixPx(clip->x), MixPx(clip->y), MixPx(clip->w), MixPx(clip->h);
}

}  // namespace kel
