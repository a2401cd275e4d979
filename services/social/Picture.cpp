/*
 * Turns a user id into a PNG with no stored image and no randomness: the id is hashed, the hash
 * picks two hues, and each pixel is tested against a circle and an ellipse to choose figure or
 * background. The finished RGB buffer goes to EncodePng. Nothing is cached, so a change to the
 * hash, colours or proportions changes the picture of existing users too.
 */
#include "social/Picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "social/PngWriter.h"

namespace social {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A saturated colour from a hue in [0, 360).
Rgb Hue(uint32_t h, float value) {
  // Position inside the 60-degree sector, from 0 up to just under 1. With h = 90 and value 0.8 the
  // sector is 1 and x is 0.5, so r, g, b are 0.5, 1, 0 and come out as 112, 173, 51.
  const float x = (h % 60) / 60.0f;
  float r = 0, g = 0, b = 0;
  switch ((h / 60) % 6) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = 1 - x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = 1 - x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    default:
      r = 1, b = 1 - x;
      break;
  }
  auto c = [value](float v) {
    return static_cast<uint8_t>(std::clamp(0.25f + 0.6f * v, 0.f, 1.f) * value * 255);
  };
  return {c(r), c(g), c(b)};
}

}  // namespace

std::string PaintProfilePicture(const std::string& userId, int width, int height) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : userId) hash = (hash ^ c) * 16777619u;
  const Rgb back = Hue(hash % 360, 0.8f);
  // The figure takes a pale tint of its own from other bits of the hash, so two players whose
  // backgrounds happen to match still get different pictures.
  const Rgb tint = Hue((hash >> 12) % 360, 1.0f);
  // Gives 180 to 243 for any byte, so the sum cannot overflow.
  auto pale = [](uint8_t v) { return static_cast<uint8_t>(180 + v / 4); };
  const Rgb figure = {pale(tint.r), pale(tint.g), pale(tint.b)};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const float side = static_cast<float>(std::min(width, height));
  const float headR = 0.2f * side, headX = 0.5f * width, headY = 0.4f * height;
  // The ellipse is centred just below the bottom edge, so only its top shows as shoulders. At 100
  // x 100 the head spans y 20 to 60 and the body starts at 72.
  const float bodyRx = 0.36f * width, bodyRy = 0.3f * height, bodyY = 1.02f * height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float hx = px - headX, hy = py - headY;
      const float bx = (px - headX) / bodyRx, by = (py - bodyY) / bodyRy;
      const bool on = hx * hx + hy * hy <= headR * headR || bx * bx + by * by <= 1.0f;
      const Rgb c = on ? figure : back;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  return EncodePng(width, height, rgb);
}

}  // namespace social
