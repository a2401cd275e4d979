#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/render/Graphics.h"

#include <SDL_pixels.h>

struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

// Graphics over an SDL renderer (the window's or a software one). Pictures are uploaded on
// first use, again when their version changes, and released once the picture is gone.
//
// Shortcuts keep a software-drawn frame cheap without changing what it looks like: a picture
// with no transparent pixel drawn with an opaque tint is copied without blending; on a software
// renderer a large picture drawn upright at another size (the menu's backdrop, the board) is
// scaled once into a copy of the size it covers, which later frames copy pixel for pixel (the
// copy is made again when the picture, its place and size on screen or the frame's size
// change); and the frame is not cleared when its first picture is an opaque one covering it all,
// which is why a frame ends with Finish (RenderSystem calls it; the offscreen target's reads do).
class SdlGraphics : public Graphics {
 public:
  // Does not take ownership of the renderer; it must outlive this object.
  explicit SdlGraphics(SDL_Renderer* renderer);
  ~SdlGraphics() override;
  SdlGraphics(const SdlGraphics&) = delete;
  SdlGraphics& operator=(const SdlGraphics&) = delete;

  int width() const override;
  int height() const override;
  void Clear(Color c) override;
  void DrawQuad(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint) override;
  void DrawTriangles(const Texture* tex, const std::vector<Vertex>& verts,
                     const std::vector<int>& indices) override;
  void SetClip(std::optional<RectF> clip) override;
  void Finish() override { FlushClear(); }
  // Carries out a clear still waiting for the frame's first picture.
  void FlushClear();

  SDL_Renderer* renderer() const { return renderer_; }
  // Uploaded pictures held right now (released ones are swept at each Clear).
  size_t cachedTextureCount() const { return cache_.size(); }
  // Releases uploads whose picture has been destroyed.
  void PurgeDeadTextures();
  // On by default; off, every picture is drawn blended and scaled as it comes (the reference
  // the shortcuts are checked against).
  void SetShortcuts(bool on) {
    FlushClear();
    shortcuts_ = on;
  }
  bool shortcuts() const { return shortcuts_; }
  // Scaled copies held right now.
  size_t scaledCopyCount() const;

 private:
  struct Upload {
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    int width = 0, height = 0;
    bool opaque = false;  // every pixel's alpha is 255
    SDL_Texture* texture = nullptr;
  };
  // A picture scaled once to the size it is drawn at.
  struct ScaledCopy {
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    int width = 0, height = 0;
    Vec2 offset, size;  // where the quad lay in the copy
    uint64_t lastFrame = 0;
    SDL_Texture* texture = nullptr;
  };
  Upload* Resolve(const Texture* tex);
  // The copy of `tex` scaled to w x h, made now if need be; null when it cannot be made.
  SDL_Texture* ScaledCopyOf(const Texture* tex, Upload& up, Vec2 offset, Vec2 size, int w, int h);
  void DropScaledCopies(bool all);
  // Draws an upright quad from its scaled copy; false when it has none (yet) and must be drawn as it comes.
  bool DrawUprightCopy(const Texture* tex, Upload& up, float x0, float y0, Vec2 size, uint32_t rgba);

  SDL_Renderer* renderer_;
  bool software_ = false;
  bool shortcuts_ = true;
  std::optional<SDL_Color> pendingClear_;
  uint64_t frame_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0;
  std::unordered_map<const Texture*, Upload> cache_;
  std::unordered_multimap<const Texture*, ScaledCopy> scaled_;
};

// Saves what the renderer has drawn so far (before present) as a PNG. False with a
// message in `error` (and the log) when it cannot.
bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error = nullptr);

}  // namespace eng
