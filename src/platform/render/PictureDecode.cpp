/*
 * Turns encoded picture bytes into an RGBA texture by way of SDL surfaces, and can fade such a
 * texture's alpha into a disc. Failures go through one helper that fills the optional error text
 * and returns null.
 */
#include "platform/render/PictureDecode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

TextureRef DecodePicture(std::string_view bytes, const std::string& name, std::string* error, int maxSide) {
  auto fail = [error](std::string why) -> TextureRef {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (bytes.empty()) return fail("the picture is empty");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return fail(SDL_GetError());
  // The 1 hands rw over to SDL_image, which closes it even when loading fails.
  SDL_Surface* loaded = IMG_Load_RW(rw, 1);
  if (!loaded) return fail(std::string("not a picture: ") + IMG_GetError());
  if (loaded->w <= 0 || loaded->h <= 0 || loaded->w > maxSide || loaded->h > maxSide) {
    const std::string size = std::to_string(loaded->w) + "x" + std::to_string(loaded->h);
    SDL_FreeSurface(loaded);
    return fail("the picture is " + size + " pixels, more than we show");
  }
  // RGBA bytes in memory order, whatever the machine's endianness.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return fail(SDL_GetError());
  auto tex = std::make_shared<Texture>(name, rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Row by row, because the surface's pitch may be larger than width * 4.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(tex->at(0, y), static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return tex;
}

void RoundPicture(Texture& picture) {
  const float cx = picture.width * 0.5f, cy = picture.height * 0.5f;
  const float r = std::min(cx, cy);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      // Alpha fades over one pixel centred on the rim: with r = 50, a pixel centre at d = 49.5
      // keeps all of it, d = 50 half, d = 50.5 none.
      const float cover = std::clamp(r - d + 0.5f, 0.f, 1.f);
      uint8_t* p = picture.at(x, y);
      p[3] = static_cast<uint8_t>(std::lround(p[3] * cover));
    }
  // SdlGraphics uploads the pixels again only when this number changes.
  ++picture.version;
}

}  // namespace eng
