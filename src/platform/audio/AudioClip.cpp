/*
 * Hashes a clip's samples and resamples a clip to another pitch by linear interpolation.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Pitch comes from scene data; keep a typo from asking for a clip of unbounded length.
constexpr float kMinPitch = 0.05f;
constexpr float kMaxPitch = 20.f;
}  // namespace

uint64_t AudioClip::Fingerprint() const {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (int16_t s : samples) {
    auto u = static_cast<uint16_t>(s);
    // Low byte first by arithmetic, so the hash does not depend on the machine's byte order.
    h = (h ^ (u & 0xff)) * 1099511628211ull;
    h = (h ^ (u >> 8)) * 1099511628211ull;
  }
  return h ^ samples.size();
}

AudioClip AudioClip::AtPitch(float pitch) const {
  // Checked first because clamp would let a NaN through.
  if (!std::isfinite(pitch)) pitch = 1;
  pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  AudioClip out;
  out.name = name;
  if (pitch == 1.f || samples.empty()) {
    out.samples = samples;
    return out;
  }
  // Pitch 2 turns 44100 samples into 22050; a very short clip still keeps one.
  auto n = static_cast<size_t>(std::llround(static_cast<double>(samples.size()) / pitch));
  out.samples.resize(std::max<size_t>(n, 1));
  for (size_t i = 0; i < out.samples.size(); ++i) {
    // At pitch 1.5, output 1 reads position 1.5, halfway between samples 1 and 2.
    double pos = static_cast<double>(i) * pitch;
    auto k = static_cast<size_t>(pos);
    double frac = pos - static_cast<double>(k);
    double a = samples[std::min(k, samples.size() - 1)];
    double b = samples[std::min(k + 1, samples.size() - 1)];
    out.samples[i] = static_cast<int16_t>(std::lround(a + (b - a) * frac));
  }
  return out;
}

}  // namespace eng
