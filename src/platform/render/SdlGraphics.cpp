#include "platform/render/SdlGraphics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/render/PixelBlend.h"

namespace eng {

namespace {

SDL_Color ToSdl(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

}  // namespace

SdlGraphics::SdlGraphics(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (renderer_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SdlGraphics::~SdlGraphics() {
  for (auto& [key, up] : cache_)
    if (up.texture) SDL_DestroyTexture(up.texture);
}

int SdlGraphics::width() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int SdlGraphics::height() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

void SdlGraphics::Clear(Color c) {
  PurgeDeadTextures();
  if (!renderer_) return;
  SDL_Color s = ToSdl(c);
  SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
  SDL_RenderClear(renderer_);
}

void SdlGraphics::PurgeDeadTextures() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second.alive.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

SDL_Texture* SdlGraphics::Resolve(const Texture* tex) {
  if (!tex || !renderer_) return nullptr;
  if (tex->width <= 0 || tex->height <= 0 || tex->rgba.size() != size_t(tex->width) * tex->height * 4)
    return nullptr;
  Upload& up = cache_[tex];
  // A dead entry at this address belonged to an earlier picture: start over.
  bool stale = up.alive.expired();
  if (stale || up.width != tex->width || up.height != tex->height) {
    if (up.texture) SDL_DestroyTexture(up.texture);
    up = Upload{};
    up.alive = tex->lifetimeToken();
    up.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, tex->width,
                                   tex->height);
    if (!up.texture) {
      Log::Error("render: cannot create texture '", tex->name, "': ", SDL_GetError());
      cache_.erase(tex);
      return nullptr;
    }
    up.width = tex->width;
    up.height = tex->height;
    SDL_SetTextureBlendMode(up.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(up.texture, SDL_ScaleModeLinear);
  }
  if (up.version != tex->version) {
    SDL_UpdateTexture(up.texture, nullptr, tex->rgba.data(), tex->width * 4);
    up.version = tex->version;
  }
  return up.texture;
}

void SdlGraphics::DrawQuad(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint) {
  if (!renderer_ || tint.a <= 0) return;
  SDL_Texture* t = Resolve(tex);
  if (tex && !t) return;
  float rad = rotationDeg * kDeg2Rad;
  float c = std::cos(rad), s = std::sin(rad);
  // A half turn (the joining player's view) is drawn exactly square: a corner a hair off (the sine
  // of 180 degrees in floats is not 0) makes the software renderer smear a large enlarged picture
  // into stripes.
  const float halves = rotationDeg / 180.f;
  if (std::fabs(halves - std::round(halves)) < 1e-5f) {
    c = std::round(c);
    s = 0;
  }
  float hx = size.x * 0.5f, hy = size.y * 0.5f;
  // Counter-clockwise on screen is clockwise in y-down pixels.
  auto corner = [&](float ox, float oy) {
    return SDL_FPoint{center.x + ox * c + oy * s, center.y - ox * s + oy * c};
  };
  SDL_Color col = ToSdl(tint);
  SDL_Vertex v[4] = {
      {corner(-hx, -hy), col, {0, 0}},
      {corner(hx, -hy), col, {1, 0}},
      {corner(hx, hy), col, {1, 1}},
      {corner(-hx, hy), col, {0, 1}},
  };
  static const int kIdx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(renderer_, t, v, 4, kIdx, 6);
}

void SdlGraphics::DrawTriangles(const Texture* tex, const std::vector<Vertex>& verts,
                                const std::vector<int>& indices) {
  if (!renderer_ || verts.empty() || indices.size() < 3) return;
  for (int i : indices)
    if (i < 0 || size_t(i) >= verts.size()) {
      Log::Error("render: triangle index ", i, " out of range (", verts.size(), " vertices)");
      return;
    }
  SDL_Texture* t = Resolve(tex);
  if (tex && !t) return;
  static thread_local std::vector<SDL_Color> colors;
  colors.resize(verts.size());
  for (size_t i = 0; i < verts.size(); ++i) colors[i] = ToSdl(verts[i].color);
  const int stride = static_cast<int>(sizeof(Vertex));
  SDL_RenderGeometryRaw(renderer_, t, &verts[0].pos.x, stride, colors.data(), sizeof(SDL_Color),
                        &verts[0].uv.x, stride, static_cast<int>(verts.size()), indices.data(),
                        static_cast<int>(indices.size() / 3 * 3), sizeof(int));
}

void SdlGraphics::SetClip(std::optional<RectF> clip) {
  if (!renderer_) return;
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  int x0 = static_cast<int>(std::floor(clip->x)), y0 = static_cast<int>(std::floor(clip->y));
  int x1 = static_cast<int>(std::ceil(clip->x + clip->w)),
      y1 = static_cast<int>(std::ceil(clip->y + clip->h));
  // An empty clip must hide everything; SDL reads a zero-sized rectangle as "no clip".
  SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
  if (x1 <= x0 || y1 <= y0) r = SDL_Rect{-2, -2, 1, 1};
  SDL_RenderSetClipRect(renderer_, &r);
}

bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    std::string msg = "cannot save frame to '" + path + "': " + why;
    Log::Error("render: ", msg);
    if (error) *error = msg;
    return false;
  };
  if (!renderer) return fail("no renderer");
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return fail(SDL_GetError());
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surf) return fail(SDL_GetError());
  bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surf->pixels, surf->pitch) == 0;
  std::string why = ok ? "" : SDL_GetError();
  if (ok && IMG_SavePNG(surf, path.c_str()) != 0) {
    ok = false;
    why = IMG_GetError();
  }
  SDL_FreeSurface(surf);
  if (!ok) return fail(why);
  return true;
}

}  // namespace eng
