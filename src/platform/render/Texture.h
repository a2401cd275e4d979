#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"

namespace eng {

// A picture in memory: RGBA8, straight (non-premultiplied) alpha, rows top to bottom.
// Every picture of the game is painted in code at start-up; the backend uploads it on first use.
// Its lifetime token lets the backend drop the uploaded copy once the picture is gone.
struct Texture : Lifetime {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  uint64_t version = 1;       // bump after editing the pixels so the backend re-uploads

  Texture() = default;
  Texture(std::string n, int w, int h)
      : name(std::move(n)), width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
  uint8_t* at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace eng
