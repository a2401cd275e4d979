#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/Graphics.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

// Graphics over an SDL renderer (the window's or a software one). Pictures are uploaded on
// first use, again when their version changes, and released once the picture is gone.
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

  SDL_Renderer* renderer() const { return renderer_; }
  // Uploaded pictures held right now (released ones are swept at each Clear).
  size_t cachedTextureCount() const { return cache_.size(); }
  // Releases uploads whose picture has been destroyed.
  void PurgeDeadTextures();

 private:
  struct Upload {
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    int width = 0, height = 0;
    SDL_Texture* texture = nullptr;
  };
  SDL_Texture* Resolve(const Texture* tex);

  SDL_Renderer* renderer_;
  std::unordered_map<const Texture*, Upload> cache_;
};

// Saves what the renderer has drawn so far (before present) as a PNG. False with a
// message in `error` (and the log) when it cannot.
bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error = nullptr);

}  // namespace eng
