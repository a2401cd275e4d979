#include "platform/render/PictureDecode.h"

#include <SDL.h>
#include <SDL_image.h>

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
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(tex->at(0, y), static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return tex;
}

}  // namespace eng
