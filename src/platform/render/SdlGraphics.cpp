#include "platform/render/SdlGraphics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/render/PixelBlend.h"

namespace eng {

namespace {

// While it lives the renderer draws into `target`, cleared to transparent, with no blending and
// with `picture` (if any) drawn unblended, so the copy keeps each pixel as drawn; then the
// renderer's target, clip, draw colour and blend modes and the picture's blend mode are as before.
class CopyTarget {
 public:
  CopyTarget(SDL_Renderer* renderer, SDL_Texture* target, SDL_Texture* picture)
      : renderer_(renderer), picture_(picture), previous_(SDL_GetRenderTarget(renderer)) {
    clipped_ = SDL_RenderIsClipEnabled(renderer_);
    if (clipped_) SDL_RenderGetClipRect(renderer_, &clip_);
    SDL_GetRenderDrawColor(renderer_, &r_, &g_, &b_, &a_);
    SDL_GetRenderDrawBlendMode(renderer_, &drawMode_);
    if (picture_) SDL_GetTextureBlendMode(picture_, &pictureMode_);
    ok_ = SDL_SetRenderTarget(renderer_, target) == 0;
    if (!ok_) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    if (picture_) SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
  }
  ~CopyTarget() {
    SDL_SetRenderTarget(renderer_, previous_);
    if (picture_) SDL_SetTextureBlendMode(picture_, pictureMode_);
    SDL_SetRenderDrawBlendMode(renderer_, drawMode_);
    SDL_SetRenderDrawColor(renderer_, r_, g_, b_, a_);
    SDL_RenderSetClipRect(renderer_, clipped_ ? &clip_ : nullptr);
  }
  CopyTarget(const CopyTarget&) = delete;
  CopyTarget& operator=(const CopyTarget&) = delete;
  bool ok() const { return ok_; }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* picture_;
  SDL_Texture* previous_;
  SDL_Rect clip_{};
  bool clipped_ = false;
  Uint8 r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  SDL_BlendMode drawMode_ = SDL_BLENDMODE_NONE, pictureMode_ = SDL_BLENDMODE_BLEND;
  bool ok_ = false;
};

SDL_Color ToSdl(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

uint32_t Pack(SDL_Color c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

bool AllOpaque(const uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i)
    if (rgba[i * 4 + 3] != 255) return false;
  return true;
}

// The scaled and shape copies together hold at most this many frames' worth of pixels.
constexpr int kScaledCopyFrames = 3;
// Shapes watched for being drawn again (the oldest is forgotten first).
constexpr size_t kMaxShapes = 24;

// Scaled copies at most this size keep their pixels, to be blended into the frame directly.
constexpr int kKeptPixels = 128 * 128;

// The software renderer's blitters' blend of a picture onto the frame, both RGBA bytes: with a colour or
// alpha modulation, in exact fractions of 255 (the colour scaled by the modulation, then by its alpha);
// without, in 256ths, an opaque pixel copied and a clear one left out.
inline unsigned Div255(unsigned t) { return (t + 1 + (t >> 8)) >> 8; }  // t / 255 for t up to 255 * 255

// Straight-line arithmetic, so that the compiler can do several pixels at once: a clear pixel leaves the
// frame as it is and an opaque one is not scaled by its alpha all the same.
void BlendModulated(const uint8_t* __restrict src, uint8_t* __restrict dst, int n, SDL_Color mod) {
  const unsigned mr = mod.r, mg = mod.g, mb = mod.b, ma = mod.a;
  for (int i = 0; i < n * 4; i += 4) {
    const unsigned a = Div255(src[i + 3] * ma), through = 255 - a;
    dst[i] = uint8_t(Div255(Div255(src[i] * mr) * a) + Div255(through * dst[i]));
    dst[i + 1] = uint8_t(Div255(Div255(src[i + 1] * mg) * a) + Div255(through * dst[i + 1]));
    dst[i + 2] = uint8_t(Div255(Div255(src[i + 2] * mb) * a) + Div255(through * dst[i + 2]));
    dst[i + 3] = uint8_t(a + Div255(through * dst[i + 3]));
  }
}

void BlendPlain(const uint8_t* __restrict src, uint8_t* __restrict dst, int n) {
  for (int i = 0; i < n * 4; i += 4) {
    const unsigned a = src[i + 3], through = 255 - a;
    for (int k = 0; k < 4; ++k) {
      const unsigned mixed = ((k == 3 ? 255 : src[i + k]) * a >> 8) + (dst[i + k] * through >> 8);
      dst[i + k] = uint8_t(a == 255 ? src[i + k] : a == 0 ? dst[i + k] : mixed);
    }
  }
}

void Blend(const uint8_t* src, uint8_t* dst, int n, SDL_Color mod) {
  if (mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255)
    BlendPlain(src, dst, n);
  else
    BlendModulated(src, dst, n, mod);
}

// Whether Blend agrees with the renderer's own blitter on this build for a modulation of this kind
// (none, the colour's, the alpha's, both): checked once each, on every alpha over a busy pattern.
bool BlendMatchesRenderer(SDL_Color mod) {
  const int kind = (mod.r != 255 || mod.g != 255 || mod.b != 255) | (mod.a != 255) << 1;
  static const std::array<bool, 4> matches = [] {
    std::array<bool, 4> out{};
    const SDL_Color mods[4] = {
        {255, 255, 255, 255}, {90, 160, 230, 255}, {255, 255, 255, 170}, {90, 160, 230, 170}};
    const int w = 67, h = 13;  // odd sizes, so that a blitter's tail is checked too
    for (int k = 0; k < 4; ++k) {
      SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
      SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
      if (src && dst && src->pitch == w * 4 && dst->pitch == w * 4) {
        auto* s = static_cast<uint8_t*>(src->pixels);
        auto* d = static_cast<uint8_t*>(dst->pixels);
        uint32_t seed = 12345;
        auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
        for (int i = 0; i < w * h * 4; ++i) s[i] = next(), d[i] = next();
        for (int i = 0; i < 256 && i < w * h; ++i) s[i * 4 + 3] = uint8_t(i);  // every alpha
        std::vector<uint8_t> mine(d, d + w * h * 4);
        Blend(s, mine.data(), w * h, mods[k]);
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceColorMod(src, mods[k].r, mods[k].g, mods[k].b);
        SDL_SetSurfaceAlphaMod(src, mods[k].a);
        out[k] = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0 && std::equal(mine.begin(), mine.end(), d);
      }
      SDL_FreeSurface(src);
      SDL_FreeSurface(dst);
    }
    return out;
  }();
  return matches[kind];
}

bool SameVertex(const SDL_Vertex& a, const SDL_Vertex& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.tex_coord.x == b.tex_coord.x &&
         a.tex_coord.y == b.tex_coord.y && a.color.r == b.color.r && a.color.g == b.color.g &&
         a.color.b == b.color.b && a.color.a == b.color.a;
}

}  // namespace

SdlGraphics::SdlGraphics(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (!renderer_) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0)
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) && (info.flags & SDL_RENDERER_TARGETTEXTURE);
}

SdlGraphics::~SdlGraphics() {
  DropScaledCopies(true);
  for (ShapeCopy& sc : shapes_)
    if (sc.texture) SDL_DestroyTexture(sc.texture);
  if (layer_) SDL_DestroyTexture(layer_);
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
  if (recording_) DrawRecorded();
  ++frame_;
  DropScaledCopies(false);
  // A layer no frame copied since the one before last is let go (the scene has moved on).
  if (layer_ && layerFrame_ + 1 < frame_) {
    SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    painted_ = {};
  }
  if (!renderer_) return;
  pendingClear_ = ToSdl(c);
  // The software renderer waits: a first picture covering the whole frame makes clearing it moot.
  if (!shortcuts_ || !software_) FlushClear();
}

void SdlGraphics::Flush() {
  if (recording_) DrawRecorded();
  FlushClear();
}

void SdlGraphics::FlushClear() {
  if (!renderer_ || !pendingClear_) return;
  SDL_Color s = *pendingClear_;
  pendingClear_.reset();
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

size_t SdlGraphics::shapeCopyCount() const {
  size_t n = 0;
  for (const ShapeCopy& sc : shapes_) n += sc.texture != nullptr;
  return n;
}

size_t SdlGraphics::CopiedPixels() const {
  size_t held = 0;
  for (auto& [k, sc] : scaled_)
    if (sc.texture) held += size_t(sc.width) * sc.height;
  for (const ShapeCopy& sc : shapes_)
    if (sc.texture) held += size_t(sc.dst.w) * sc.dst.h;
  return held;
}

size_t SdlGraphics::scaledCopyCount() const {
  size_t n = 0;
  for (const auto& [k, sc] : scaled_) n += sc.texture != nullptr;
  return n;
}

void SdlGraphics::DropScaledCopies(bool all) {
  int w = width(), h = height();
  // A new frame size makes every copy the wrong size.
  if (w != frameWidth_ || h != frameHeight_) all = true;
  frameWidth_ = w;
  frameHeight_ = h;
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    ScaledCopy& sc = it->second;
    // Kept while drawn in the frame just ended.
    if (all || sc.alive.expired() || sc.lastFrame + 1 < frame_) {
      if (sc.texture) SDL_DestroyTexture(sc.texture);
      it = scaled_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (all || (it->tex && it->alive.expired()) || it->lastFrame + 1 < frame_) {
      if (it->texture) SDL_DestroyTexture(it->texture);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
}

bool SdlGraphics::CanFillFrame() const {
  return shortcuts_ && software_ && frameSurface_ &&
         frameSurface_->format->format == SDL_PIXELFORMAT_RGBA32 && SDL_GetRenderTarget(renderer_) == nullptr;
}

bool SdlGraphics::FillFlatRect(const SDL_Vertex* corners, SDL_Color col) {
  if (!CanFillFrame()) return false;
  float x0 = corners[0].position.x, y0 = corners[0].position.y, x1 = x0, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, corners[i].position.x), x1 = std::max(x1, corners[i].position.x);
    y0 = std::min(y0, corners[i].position.y), y1 = std::max(y1, corners[i].position.y);
  }
  // Whole pixels only: the software renderer rounds a fractional rectangle's start and width apart.
  for (float f : {x0, y0, x1, y1})
    if (f != std::floor(f) || std::fabs(f) > 1 << 20) return false;
  if (x1 <= x0 || y1 <= y0) return false;  // it makes an empty one a pixel wide
  SDL_Rect r{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
  if (const FrameWrite w = BeginFrameWrite(r); w != FrameWrite::Ready) return w == FrameWrite::Nothing;
  // The software renderer's own blend of a flat colour, on the frame's bytes (R, G, B, A in memory):
  // the colour premultiplied, the frame scaled by what shows through, both rounded down. Sixteen
  // bytes at a time, so that the compiler can do them together; (t + 1 + (t >> 8)) >> 8 is t / 255
  // for every t up to 255 * 255.
  const unsigned a = col.a, inva = 255 - a;
  const uint8_t add[4] = {uint8_t(col.r * a / 255), uint8_t(col.g * a / 255), uint8_t(col.b * a / 255),
                          uint8_t(a)};
  uint32_t word;
  std::memcpy(&word, add, 4);
  uint8_t pattern[16];
  for (int k = 0; k < 16; ++k) pattern[k] = add[k & 3];
  auto blend = [inva](uint8_t v, uint8_t plus) {
    const unsigned t = inva * v;
    return uint8_t(((t + 1 + (t >> 8)) >> 8) + plus);
  };
  for (int y = r.y; y < r.y + r.h; ++y) {
    uint8_t* p =
        static_cast<uint8_t*>(frameSurface_->pixels) + size_t(y) * frameSurface_->pitch + size_t(r.x) * 4;
    if (a == 255) {  // nothing shows through: the colour itself
      std::fill_n(reinterpret_cast<uint32_t*>(p), r.w, word);
      continue;
    }
    const int n = r.w * 4;
    int i = 0;
    for (; i + 16 <= n; i += 16)
      for (int k = 0; k < 16; ++k) p[i + k] = blend(p[i + k], pattern[k]);
    for (; i < n; ++i) p[i] = blend(p[i], add[i & 3]);
  }
  EndFrameWrite();
  return true;
}

namespace {

bool SameColor(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The software renderer reads two triangles in a row as one upright rectangle when they share two
// vertices and the second's corners, picked its way, make a rectangle with the first's odd one out;
// it then copies the picture's part into it, or fills it with its colour when that part is empty
// (a rounded card's centre and straight edges).
struct RectPair {
  int topLeft = -1, bottomRight = -1, third = -1, fourth = -1;
};

bool ReadRectPair(const SDL_Vertex* v, const int* first, const int* second, RectPair* out) {
  int shared = 0;
  for (int i = 0; i < 3; ++i)
    shared += first[i] == second[0] || first[i] == second[1] || first[i] == second[2];
  if (shared != 2) return false;
  // Its pick of a corner: the first of the second triangle's vertices lying on one side of both others
  // (at or above and left for the top-left, at or below and right for the bottom-right), in its order of
  // comparisons, which a degenerate triangle can make differ from the obvious one.
  auto pick = [&](auto before) {
    auto ahead = [&](int a, int b) {
      return before(v[a].position.x, v[b].position.x) && before(v[a].position.y, v[b].position.y);
    };
    const int k0 = second[0], k1 = second[1], k2 = second[2];
    if (ahead(k0, k1)) return ahead(k0, k2) ? k0 : k2;
    return ahead(k1, k2) ? k1 : k2;
  };
  RectPair r;
  r.topLeft = pick([](float a, float b) { return a <= b; });
  r.bottomRight = pick([](float a, float b) { return a >= b; });
  auto other = [&](const int* tri) {
    for (int i = 0; i < 2; ++i)
      if (tri[i] != r.topLeft && tri[i] != r.bottomRight) return tri[i];
    return tri[2];
  };
  r.third = other(second);
  r.fourth = other(first);
  const SDL_FPoint a = v[r.topLeft].position, b = v[r.bottomRight].position;
  auto corner = [&](int k) {
    const SDL_FPoint c = v[k].position;
    return (a.x == c.x && b.y == c.y) || (a.y == c.y && b.x == c.x);
  };
  if (!corner(r.third) || !corner(r.fourth)) return false;
  for (int k : {r.bottomRight, r.third, r.fourth})
    if (!SameColor(v[k].color, v[r.topLeft].color)) return false;
  // Texture coordinates outside the picture are left to the renderer's triangles.
  for (int k : {r.topLeft, r.bottomRight, r.third, r.fourth})
    if (!(v[k].tex_coord.x >= 0 && v[k].tex_coord.x <= 1 && v[k].tex_coord.y >= 0 && v[k].tex_coord.y <= 1))
      return false;
  *out = r;
  return true;
}

// Whether an upright rectangle from `a` (top-left) to `b` shows at least a texel of the picture each way,
// however the renderer rounds texture coordinates to texels.
bool PictureSpan(const Texture* tex, const SDL_Vertex& a, const SDL_Vertex& b) {
  if (!tex) return false;
  auto span = [](float from, float to, int texels) {
    return (to - from) * texels >= 1 && std::floor(to * texels) - std::floor(from * texels) >= 1;
  };
  return span(a.tex_coord.x, b.tex_coord.x, tex->width) && span(a.tex_coord.y, b.tex_coord.y, tex->height);
}

}  // namespace

bool SdlGraphics::DrawRectPairs(const Texture* tex, Upload* up, const SDL_Vertex* verts, int count,
                                const int* indices, int indexCount) {
  if (!CanFillFrame() || indexCount < 6 || indexCount % 6 != 0) return false;
  SDL_Texture* texture = up ? up->texture : nullptr;
  // Every pair must be read as a rectangle, so that the renderer pairs the triangles still drawn
  // through it the same way as when it is handed them all.
  static thread_local std::vector<RectPair> pairs;
  static thread_local std::vector<char> flat;
  pairs.clear();
  flat.clear();
  bool worthIt = false;
  for (int i = 0; i < indexCount; i += 6) {
    for (int k = i; k < i + 6; ++k)
      if (indices[k] < 0 || indices[k] >= count) return false;
    RectPair& r = pairs.emplace_back();
    if (!ReadRectPair(verts, indices + i, indices + i + 3, &r)) return false;
    const SDL_Vertex &a = verts[r.topLeft], &b = verts[r.bottomRight];
    const bool noPicture = !texture || a.tex_coord.x == b.tex_coord.x || a.tex_coord.y == b.tex_coord.y;
    flat.push_back(noPicture && b.position.x > a.position.x && b.position.y > a.position.y);
    worthIt = worthIt || flat.back() || PictureSpan(tex, a, b);
  }
  if (!worthIt) return false;
  int run = 0;  // the first index of the pairs waiting to be drawn through the renderer
  auto drawRun = [&](int end) {
    if (end > run) {
      FlushClear();
      SDL_RenderGeometry(renderer_, texture, verts, count, indices + run, end - run);
    }
    run = end;
  };
  for (size_t p = 0; p < pairs.size(); ++p) {
    const int at = int(p) * 6;
    const RectPair& r = pairs[p];
    const SDL_Vertex &a = verts[r.topLeft], &b = verts[r.bottomRight];
    if (flat[p]) {
      const SDL_Vertex corners[4] = {a, verts[r.third], b, verts[r.fourth]};
      drawRun(at);
      // Fractional edges are left to the renderer with the rest.
      if (FillFlatRect(corners, a.color)) run = at + 6;
      continue;
    }
    // A part of the picture shown upright, unmirrored (a card's corner): scaled once, copied after.
    if (!PictureSpan(tex, a, b)) continue;
    drawRun(at);
    const Vec2 uv0{a.tex_coord.x, a.tex_coord.y}, uv1{b.tex_coord.x, b.tex_coord.y};
    const Vec2 size{b.position.x - a.position.x, b.position.y - a.position.y};
    if (DrawUprightCopy(tex, *up, a.position.x, a.position.y, size, Pack(a.color), uv0, uv1, 0)) run = at + 6;
  }
  drawRun(indexCount);
  return true;
}

bool SdlGraphics::ClipCuts(const SDL_Rect& r) const {
  if (!SDL_RenderIsClipEnabled(renderer_)) return false;
  SDL_Rect clip{};
  SDL_RenderGetClipRect(renderer_, &clip);
  // A pixel of margin: the software renderer rounds a picture's edges its own way.
  return r.x - 1 < clip.x || r.y - 1 < clip.y || r.x + r.w + 1 > clip.x + clip.w ||
         r.y + r.h + 1 > clip.y + clip.h;
}

bool SdlGraphics::DrawShapeCopy(const Texture* tex, Upload* up, const SDL_Vertex* verts, int count,
                                const int* indices, int indexCount) {
  if (!shortcuts_ || !software_ || count <= 0 || indexCount < 3) return false;
  float x0 = verts[0].position.x, y0 = verts[0].position.y, x1 = x0, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, verts[i].position.x), x1 = std::max(x1, verts[i].position.x);
    y0 = std::min(y0, verts[i].position.y), y1 = std::max(y1, verts[i].position.y);
  }
  // The pixels it may touch, within the frame; the copy is placed on whole pixels, so that every
  // pixel is rasterised as it would be in place.
  SDL_Rect dst{std::max(0, static_cast<int>(std::floor(x0))), std::max(0, static_cast<int>(std::floor(y0))),
               0, 0};
  dst.w = std::min(frameWidth_, static_cast<int>(std::ceil(x1)) + 1) - dst.x;
  dst.h = std::min(frameHeight_, static_cast<int>(std::ceil(y1)) + 1) - dst.y;
  if (dst.w <= 0 || dst.h <= 0 || dst.w * dst.h < kMinScaledCopyArea || ClipCuts(dst)) return false;
  // The software renderer draws two triangles making an upright rectangle as a rectangle (a panel's
  // nine slices, a flat backdrop), blending them its own way: those are as cheap drawn as they come.
  auto uprightPair = [&](int i) {
    float xs[2], ys[2];
    int nx = 0, ny = 0;
    for (int k = i; k < i + 6; ++k) {
      const SDL_FPoint& p = verts[indices[k]].position;
      if (std::find(xs, xs + nx, p.x) == xs + nx) {
        if (nx == 2) return false;
        xs[nx++] = p.x;
      }
      if (std::find(ys, ys + ny, p.y) == ys + ny) {
        if (ny == 2) return false;
        ys[ny++] = p.y;
      }
    }
    return nx == 2 && ny == 2;
  };
  for (int i = 0; i + 6 <= indexCount; i += 6)
    if (uprightPair(i)) return false;
  ShapeCopy* found = nullptr;
  for (ShapeCopy& sc : shapes_) {
    if (sc.tex != tex || sc.version != (tex ? tex->version : 0) || sc.verts.size() != size_t(count) ||
        sc.indices.size() != size_t(indexCount) || sc.dst.x != dst.x || sc.dst.y != dst.y ||
        sc.dst.w != dst.w || sc.dst.h != dst.h)
      continue;
    if (tex && (sc.alive.owner_before(tex->lifetimeToken()) || tex->lifetimeToken().owner_before(sc.alive)))
      continue;
    if (!std::equal(sc.indices.begin(), sc.indices.end(), indices)) continue;
    if (!std::equal(sc.verts.begin(), sc.verts.end(), verts, SameVertex)) continue;
    found = &sc;
    break;
  }
  if (!found) {
    // First sight: drawn as it comes. Only a shape that stays put earns a copy.
    if (shapes_.size() >= kMaxShapes) {
      auto oldest =
          std::min_element(shapes_.begin(), shapes_.end(),
                           [](const ShapeCopy& a, const ShapeCopy& b) { return a.lastFrame < b.lastFrame; });
      if (oldest->texture) SDL_DestroyTexture(oldest->texture);
      shapes_.erase(oldest);
    }
    ShapeCopy& sc = shapes_.emplace_back();
    sc.tex = tex;
    if (tex) sc.alive = tex->lifetimeToken(), sc.version = tex->version;
    sc.verts.assign(verts, verts + count);
    sc.indices.assign(indices, indices + indexCount);
    sc.dst = dst;
    sc.lastFrame = frame_;
    return false;
  }
  ShapeCopy& sc = *found;
  bool seenLastFrame = sc.lastFrame + 1 >= frame_;
  sc.lastFrame = frame_;
  if (!sc.texture) {
    if (!seenLastFrame) return false;
    if (CopiedPixels() + size_t(dst.w) * dst.h > size_t(kScaledCopyFrames) * frameWidth_ * frameHeight_)
      return false;
    if (!MakeShapeCopy(sc, up)) return false;
  }
  FlushClear();
  SDL_RenderCopy(renderer_, sc.texture, nullptr, &sc.dst);
  return true;
}

bool SdlGraphics::MakeShapeCopy(ShapeCopy& sc, Upload* up) {
  SDL_Texture* copy =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, sc.dst.w, sc.dst.h);
  if (!copy) return false;
  bool ok;
  {
    // What each pixel would be blended with, kept as it is: the copy is blended in its place later.
    CopyTarget into(renderer_, copy, up ? up->texture : nullptr);
    ok = into.ok();
    if (ok) {
      std::vector<SDL_Vertex> moved = sc.verts;
      for (SDL_Vertex& v : moved) v.position.x -= float(sc.dst.x), v.position.y -= float(sc.dst.y);
      ok = SDL_RenderGeometry(renderer_, up ? up->texture : nullptr, moved.data(), int(moved.size()),
                              sc.indices.data(), int(sc.indices.size() / 3 * 3)) == 0;
    }
  }
  if (!ok) {
    SDL_DestroyTexture(copy);
    return false;
  }
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
  sc.texture = copy;
  return true;
}

const SdlGraphics::ScaledCopy* SdlGraphics::ScaledCopyOf(const Texture* tex, Upload& up, Vec2 offset,
                                                         Vec2 size, int w, int h, Vec2 uv0, Vec2 uv1) {
  // A picture may be drawn in a few places at once (the two players' sliders), each with its own copy,
  // and in parts (the four corners of cards of a few sizes).
  constexpr int kPlacesPerPicture = 16;
  ScaledCopy* found = nullptr;
  ScaledCopy* oldest = nullptr;
  int places = 0;
  auto [from, to] = scaled_.equal_range(tex);
  for (auto it = from; it != to; ++it) {
    ScaledCopy& k = it->second;
    ++places;
    if (!oldest || k.lastFrame < oldest->lastFrame) oldest = &k;
    if (!k.alive.expired() && k.version == up.version && k.width == w && k.height == h &&
        k.offset.x == offset.x && k.offset.y == offset.y && k.size.x == size.x && k.size.y == size.y &&
        k.uv0 == uv0 && k.uv1 == uv1)
      found = &k;
  }
  if (!found) {
    // First sight at this size and place: drawn as it comes. Only a picture that stays put
    // earns a copy (a tween resizing or moving it would make one every frame).
    ScaledCopy* sc = places < kPlacesPerPicture ? &scaled_.emplace(tex, ScaledCopy{})->second : oldest;
    if (sc->texture) SDL_DestroyTexture(sc->texture);
    *sc = ScaledCopy{};
    sc->alive = tex->lifetimeToken();
    sc->version = up.version;
    sc->width = w;
    sc->height = h;
    sc->offset = offset;
    sc->size = size;
    sc->uv0 = uv0;
    sc->uv1 = uv1;
    sc->lastFrame = frame_;
    return nullptr;
  }
  ScaledCopy& sc = *found;
  bool seenLastFrame = sc.lastFrame + 1 >= frame_;
  sc.lastFrame = frame_;
  if (sc.texture) return &sc;
  if (!seenLastFrame) return nullptr;
  if (CopiedPixels() + size_t(w) * h > size_t(kScaledCopyFrames) * frameWidth_ * frameHeight_) return nullptr;

  SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!copy) return nullptr;
  bool ok;
  {
    CopyTarget into(renderer_, copy, up.texture);
    ok = into.ok();
    if (ok) {
      const SDL_Color white{255, 255, 255, 255};
      const float x1 = offset.x + size.x, y1 = offset.y + size.y;
      SDL_Vertex q[4] = {
          {{offset.x, offset.y}, white, {uv0.x, uv0.y}},
          {{x1, offset.y}, white, {uv1.x, uv0.y}},
          {{x1, y1}, white, {uv1.x, uv1.y}},
          {{offset.x, y1}, white, {uv0.x, uv1.y}},
      };
      static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
      ok = SDL_RenderGeometry(renderer_, up.texture, q, 4, kQuad, 6) == 0;
      // The copy is drawn without blending when it has no transparent pixel.
      std::vector<uint8_t> pixels(size_t(w) * h * 4);
      bool read =
          ok && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
      sc.opaque = read && AllOpaque(pixels.data(), size_t(w) * h);
      SDL_SetTextureBlendMode(copy, sc.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      if (read && w * h <= kKeptPixels) sc.pixels = std::move(pixels);
    }
  }
  if (!ok) {
    SDL_DestroyTexture(copy);
    return nullptr;
  }
  sc.texture = copy;
  return &sc;
}

bool SdlGraphics::BlendIntoFrame(const ScaledCopy& sc, const SDL_Rect& dst, SDL_Color col) {
  if (sc.pixels.empty() || sc.opaque || !CanFillFrame() || dst.w != sc.width || dst.h != sc.height ||
      !BlendMatchesRenderer(col))
    return false;
  SDL_Rect r = dst;
  if (const FrameWrite w = BeginFrameWrite(r); w != FrameWrite::Ready) return w == FrameWrite::Nothing;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const uint8_t* from = sc.pixels.data() + (size_t(y - dst.y) * sc.width + (r.x - dst.x)) * 4;
    uint8_t* to =
        static_cast<uint8_t*>(frameSurface_->pixels) + size_t(y) * frameSurface_->pitch + size_t(r.x) * 4;
    Blend(from, to, r.w, col);
  }
  EndFrameWrite();
  return true;
}

SdlGraphics::Upload* SdlGraphics::Resolve(const Texture* tex) {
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
    up.opaque = AllOpaque(tex->rgba.data(), size_t(tex->width) * tex->height);
  }
  return &up;
}

bool SdlGraphics::DrawUprightCopy(const Texture* tex, Upload& up, float x0, float y0, Vec2 size,
                                  uint32_t rgba, Vec2 uv0, Vec2 uv1, int minArea) {
  const SDL_Color col{Uint8(rgba >> 24), Uint8(rgba >> 16), Uint8(rgba >> 8), Uint8(rgba)};
  if (!shortcuts_ || !software_) return false;
  // Upright and unmirrored: the same quad drawn once into a copy the size of the pixels it
  // covers (moved by whole pixels, so every pixel comes out the same), then copied 1:1.
  // What lies off the frame is left out of the copy; a side sticking out keeps its place in
  // the copy, so that nothing is rounded differently.
  SDL_Rect dst{std::max(0, static_cast<int>(std::floor(x0))), std::max(0, static_cast<int>(std::floor(y0))),
               0, 0};
  dst.w = std::min(frameWidth_, static_cast<int>(std::ceil(x0 + size.x))) - dst.x;
  dst.h = std::min(frameHeight_, static_cast<int>(std::ceil(y0 + size.y))) - dst.y;
  if (dst.w <= 0 || dst.h <= 0 || dst.w * dst.h < minArea || ClipCuts(dst)) return false;
  bool scaled = std::fabs(size.x - (uv1.x - uv0.x) * tex->width) > 0.01f ||
                std::fabs(size.y - (uv1.y - uv0.y) * tex->height) > 0.01f;
  if (!scaled) return false;
  const ScaledCopy* sc = ScaledCopyOf(tex, up, {x0 - dst.x, y0 - dst.y}, size, dst.w, dst.h, uv0, uv1);
  if (!sc) return false;
  if (BlendIntoFrame(*sc, dst, col)) return true;
  SDL_Texture* copy = sc->texture;
  SDL_SetTextureColorMod(copy, col.r, col.g, col.b);
  SDL_SetTextureAlphaMod(copy, col.a);
  SDL_BlendMode mode;
  SDL_GetTextureBlendMode(copy, &mode);
  bool opaque = mode == SDL_BLENDMODE_NONE;
  bool coversFrame = opaque && col.a == 255 && dst.x == 0 && dst.y == 0 && dst.w == frameWidth_ &&
                     dst.h == frameHeight_ && !SDL_RenderIsClipEnabled(renderer_);
  if (coversFrame)
    pendingClear_.reset();
  else
    FlushClear();
  if (opaque && col.a < 255) SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
  SDL_RenderCopy(renderer_, copy, nullptr, &dst);
  if (opaque && col.a < 255) SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_NONE);
  return true;
}

void SdlGraphics::DrawQuad(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint) {
  if (recording_) {
    StaticDraw& d = recorded_.draws.emplace_back();
    d.tex = tex;
    if (tex) d.alive = tex->lifetimeToken(), d.version = tex->version;
    d.center = center;
    d.size = size;
    d.rotation = rotationDeg;
    d.tint = tint;
    return;
  }
  DrawQuadNow(tex, center, size, rotationDeg, tint);
}

void SdlGraphics::DrawQuadNow(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint) {
  if (!renderer_ || tint.a <= 0) return;
  Upload* up = Resolve(tex);
  if (tex && !up) return;
  SDL_Texture* t = up ? up->texture : nullptr;
  if (t) {
    bool plain = shortcuts_ && up->opaque && tint.a >= 1;
    SDL_SetTextureBlendMode(t, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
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
  if (t && c == 1 && s == 0 && size.x > 0 && size.y > 0 &&
      DrawUprightCopy(tex, *up, v[0].position.x, v[0].position.y, size, Pack(col)))
    return;
  // Turned pictures and flat colours; an upright picture is either copied scaled above or as cheap as a copy.
  if (!t && s == 0 && FillFlatRect(v, col)) return;
  if ((!t || c != 1 || s != 0) && DrawShapeCopy(tex, up, v, 4, kIdx, 6)) return;
  FlushClear();
  SDL_RenderGeometry(renderer_, t, v, 4, kIdx, 6);
}

void SdlGraphics::DrawTriangles(const Texture* tex, const std::vector<Vertex>& verts,
                                const std::vector<int>& indices) {
  if (recording_) {
    StaticDraw& d = recorded_.draws.emplace_back();
    d.tex = tex;
    if (tex) d.alive = tex->lifetimeToken(), d.version = tex->version;
    d.quad = false;
    d.verts = verts;
    d.indices = indices;
    return;
  }
  DrawTrianglesNow(tex, verts, indices);
}

void SdlGraphics::DrawTrianglesNow(const Texture* tex, const std::vector<Vertex>& verts,
                                   const std::vector<int>& indices) {
  if (!renderer_ || verts.empty() || indices.size() < 3) return;
  for (int i : indices)
    if (i < 0 || size_t(i) >= verts.size()) {
      Log::Error("render: triangle index ", i, " out of range (", verts.size(), " vertices)");
      return;
    }
  Upload* up = Resolve(tex);
  if (tex && !up) return;
  SDL_Texture* t = up ? up->texture : nullptr;
  static thread_local std::vector<SDL_Color> colors;
  colors.resize(verts.size());
  bool opaqueColors = true;
  for (size_t i = 0; i < verts.size(); ++i) {
    colors[i] = ToSdl(verts[i].color);
    opaqueColors = opaqueColors && colors[i].a == 255;
  }
  if (t)
    SDL_SetTextureBlendMode(
        t, shortcuts_ && up->opaque && opaqueColors ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  // One upright rectangle of one colour showing the whole picture (a stretched gradient) is a quad.
  if (t && verts.size() == 4 && indices.size() == 6) {
    const Vertex& a = verts[0];
    const Vertex& c = verts[2];
    bool rect = a.pos.x < c.pos.x && a.pos.y < c.pos.y && verts[1].pos.x == c.pos.x &&
                verts[1].pos.y == a.pos.y && verts[3].pos.x == a.pos.x && verts[3].pos.y == c.pos.y;
    bool wholePicture =
        a.uv == Vec2{0, 0} && verts[1].uv == Vec2{1, 0} && c.uv == Vec2{1, 1} && verts[3].uv == Vec2{0, 1};
    bool oneColour = true;
    for (const SDL_Color& k : colors)
      oneColour =
          oneColour && k.r == colors[0].r && k.g == colors[0].g && k.b == colors[0].b && k.a == colors[0].a;
    static const int kQuadOrder[6] = {0, 1, 2, 0, 2, 3};
    bool quadOrder = std::equal(indices.begin(), indices.end(), kQuadOrder);
    if (rect && wholePicture && oneColour && quadOrder &&
        DrawUprightCopy(tex, *up, a.pos.x, a.pos.y, c.pos - a.pos, Pack(colors[0])))
      return;
  }
  if (shortcuts_ && software_) {
    static thread_local std::vector<SDL_Vertex> shape;
    shape.resize(verts.size());
    for (size_t i = 0; i < verts.size(); ++i)
      shape[i] = {{verts[i].pos.x, verts[i].pos.y}, colors[i], {verts[i].uv.x, verts[i].uv.y}};
    if (DrawRectPairs(tex, up, shape.data(), int(shape.size()), indices.data(), int(indices.size() / 3 * 3)))
      return;
    if (DrawShapeCopy(tex, up, shape.data(), int(shape.size()), indices.data(), int(indices.size() / 3 * 3)))
      return;
  }
  FlushClear();
  const int stride = static_cast<int>(sizeof(Vertex));
  SDL_RenderGeometryRaw(renderer_, t, &verts[0].pos.x, stride, colors.data(), sizeof(SDL_Color),
                        &verts[0].uv.x, stride, static_cast<int>(verts.size()), indices.data(),
                        static_cast<int>(indices.size() / 3 * 3), sizeof(int));
}

void SdlGraphics::BeginStaticLayer() {
  if (recording_) DrawRecorded();
  // Only right after an opaque clear, with nothing drawn yet: the layer then stands for the whole frame.
  recording_ = renderer_ && shortcuts_ && software_ && pendingClear_ && pendingClear_->a == 255 &&
               !SDL_RenderIsClipEnabled(renderer_);
  recorded_.draws.clear();
  if (!recording_) return;
  recorded_.clear = *pendingClear_;
  recorded_.width = frameWidth_;
  recorded_.height = frameHeight_;
}

void SdlGraphics::EndStaticLayer() {
  if (!recording_) return;
  recording_ = false;
  if (recorded_.draws.empty()) return;
  bool held = layer_ && Same(recorded_, painted_);
  // The same two frames running: worth painting once (a layer that changed every frame would be
  // painted for nothing).
  if (!held && Same(recorded_, previous_)) held = PaintStaticLayer();
  if (held) {
    pendingClear_.reset();
    SDL_RenderCopy(renderer_, layer_, nullptr, nullptr);
    layerFrame_ = frame_;
  } else {
    for (const StaticDraw& d : recorded_.draws) DrawStatic(d);
  }
  std::swap(previous_, recorded_);
  recorded_.draws.clear();
}

void SdlGraphics::DrawRecorded() {
  recording_ = false;
  for (const StaticDraw& d : recorded_.draws) DrawStatic(d);
  recorded_.draws.clear();
  previous_ = {};  // cut short: nothing to compare the next frame with
}

void SdlGraphics::DrawStatic(const StaticDraw& d) {
  // A picture gone since it was recorded is left out, as a frame drawn without it would be.
  if (d.tex && d.alive.expired()) return;
  if (d.quad)
    DrawQuadNow(d.tex, d.center, d.size, d.rotation, d.tint);
  else
    DrawTrianglesNow(d.tex, d.verts, d.indices);
}

bool SdlGraphics::Same(const StaticLayer& a, const StaticLayer& b) {
  auto sameColor = [](SDL_Color x, SDL_Color y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  };
  if (a.width != b.width || a.height != b.height || !sameColor(a.clear, b.clear) ||
      a.draws.size() != b.draws.size())
    return false;
  for (size_t i = 0; i < a.draws.size(); ++i) {
    const StaticDraw &x = a.draws[i], &y = b.draws[i];
    bool samePicture = x.tex == y.tex && x.version == y.version && !x.alive.owner_before(y.alive) &&
                       !y.alive.owner_before(x.alive) && (!x.tex || !x.alive.expired());
    if (!samePicture || x.quad != y.quad) return false;
    if (x.quad) {
      if (x.center != y.center || x.size != y.size || x.rotation != y.rotation || x.tint != y.tint)
        return false;
      continue;
    }
    if (x.indices != y.indices || x.verts.size() != y.verts.size()) return false;
    for (size_t k = 0; k < x.verts.size(); ++k)
      if (x.verts[k].pos != y.verts[k].pos || x.verts[k].uv != y.verts[k].uv ||
          x.verts[k].color != y.verts[k].color)
        return false;
  }
  return true;
}

bool SdlGraphics::PaintStaticLayer() {
  const int w = recorded_.width, h = recorded_.height;
  if (w <= 0 || h <= 0) return false;
  int lw = 0, lh = 0;
  if (layer_ && (SDL_QueryTexture(layer_, nullptr, nullptr, &lw, &lh) != 0 || lw != w || lh != h)) {
    SDL_DestroyTexture(layer_);
    layer_ = nullptr;
  }
  painted_ = {};
  if (!layer_) {
    layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!layer_) return false;
    // It holds the whole frame, opaque: copied over it, not blended.
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
  }
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  if (SDL_SetRenderTarget(renderer_, layer_) != 0) return false;
  // Painted exactly as the plain path draws the frame: the clear (still pending), then each
  // picture blended and scaled as it comes.
  shortcuts_ = false;
  for (const StaticDraw& d : recorded_.draws) DrawStatic(d);
  FlushClear();
  shortcuts_ = true;
  SDL_SetRenderTarget(renderer_, previous);
  SDL_RenderSetClipRect(renderer_, nullptr);
  painted_ = recorded_;
  ++layerPaints_;
  return true;
}

void SdlGraphics::SetClip(std::optional<RectF> clip) {
  if (!renderer_) return;
  if (recording_) DrawRecorded();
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

SdlGraphics::FrameWrite SdlGraphics::BeginFrameWrite(SDL_Rect& r) {
  SDL_Rect bounds{0, 0, frameSurface_->w, frameSurface_->h};
  if (SDL_RenderIsClipEnabled(renderer_)) {
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_IntersectRect(&bounds, &clip, &bounds);
  }
  FlushClear();
  SDL_RenderFlush(renderer_);
  if (!SDL_IntersectRect(&r, &bounds, &r)) return FrameWrite::Nothing;
  if (SDL_MUSTLOCK(frameSurface_) && SDL_LockSurface(frameSurface_) != 0) return FrameWrite::Refused;
  return FrameWrite::Ready;
}

void SdlGraphics::EndFrameWrite() {
  if (SDL_MUSTLOCK(frameSurface_)) SDL_UnlockSurface(frameSurface_);
}

}  // namespace eng
