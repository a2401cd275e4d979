#pragma once
#include <cstdint>

#include "platform/engine/Math.h"

namespace eng {

inline uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp01(v) * 255.f + 0.5f); }

// Straight-alpha "over": src (0..1, with its own alpha) onto one RGBA8 pixel.
inline void BlendOver(uint8_t* dst, Color src) {
  float sa = Clamp01(src.a);
  if (sa <= 0) return;
  float da = dst[3] / 255.f;
  float oa = sa + da * (1 - sa);
  float k = da * (1 - sa);
  dst[0] = ToByte((src.r * sa + dst[0] / 255.f * k) / oa);
  dst[1] = ToByte((src.g * sa + dst[1] / 255.f * k) / oa);
  dst[2] = ToByte((src.b * sa + dst[2] / 255.f * k) / oa);
  dst[3] = ToByte(oa);
}

}  // namespace eng
