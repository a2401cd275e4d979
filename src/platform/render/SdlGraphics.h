#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/Graphics.h"

#include <SDL_pixels.h>
#include <SDL_rect.h>
#include <SDL_render.h>
#include <SDL_surface.h>

namespace eng {

// Graphics over an SDL renderer (the window's or a software one). Pictures are uploaded on
// first use, again when their version changes, and released once the picture is gone.
//
// Shortcuts keep a software-drawn frame cheap without changing what it looks like:
// - a picture with no transparent pixel drawn with an opaque tint is copied without blending;
// - a large picture drawn upright at another size (the menu's backdrop) is scaled once into a copy
//   of the size it covers, which later frames copy pixel for pixel (made again when the picture,
//   its place and size on screen or the frame's size change);
// - a large shape drawn alike two frames running (a panel's rounded card, a dimmed backdrop, a
//   turned picture at rest) is drawn once into a copy of the pixels it covers, which later frames
//   blend in its place while the same shape is asked for;
// - a rounded card's nine slices, which the software renderer fills and copies slice by slice, have
//   their flat centre and straight edges blended into the frame directly and their corners copied
//   from scaled copies shared by every card with corners of that size, blended in with the card's tint;
// - the static layer (Graphics::BeginStaticLayer) is recorded rather than drawn; once two frames
//   running record the same pictures at the same places on the same clear colour, it is painted
//   the way the plain path draws it into one picture the frame's size, which later frames copy
//   whole in place of the clear and those pictures, until what they record differs (another frame
//   size, the board turned, a picture repainted);
// - the frame is not cleared when its first picture is an opaque one covering it all, which is
//   why a frame ends with Finish (RenderSystem calls it; the offscreen target's reads do).
// No copy is made or used where a clip cuts into it: there the software renderer places a
// picture's texels differently from a copy's.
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
  void Finish() override { Flush(); }
  void BeginStaticLayer() override;
  void EndStaticLayer() override;
  // Carries out anything held back: a static layer being recorded, a clear still waiting for the
  // frame's first picture.
  void Flush();

  SDL_Renderer* renderer() const { return renderer_; }
  // The surface a software renderer draws into, when its owner has one (the offscreen target):
  // flat rectangles (a dimmed backdrop) are then blended into its pixels directly.
  void SetFrameSurface(SDL_Surface* surface) { frameSurface_ = surface; }
  // Uploaded pictures held right now (released ones are swept at each Clear).
  size_t cachedTextureCount() const { return cache_.size(); }
  // Releases uploads whose picture has been destroyed.
  void PurgeDeadTextures();
  // On by default; off, every picture is drawn blended and scaled as it comes (the reference
  // the shortcuts are checked against).
  void SetShortcuts(bool on) {
    Flush();
    shortcuts_ = on;
  }
  bool shortcuts() const { return shortcuts_; }
  // Scaled copies and shape copies held right now.
  size_t scaledCopyCount() const;
  size_t shapeCopyCount() const;
  // Whether a painted static layer is held, and how many times one has been painted.
  bool staticLayerHeld() const { return layer_ != nullptr; }
  uint64_t staticLayerPaints() const { return layerPaints_; }

 private:
  // Ready to write the offscreen frame's pixels inside `r` (cut to the frame and the clip): what
  // was drawn before flushed and the frame locked; Nothing when none of `r` shows; Refused when the
  // frame cannot be locked. Each Ready ends with EndFrameWrite.
  enum class FrameWrite { Ready, Nothing, Refused };
  FrameWrite BeginFrameWrite(SDL_Rect& r);
  void EndFrameWrite();
  struct Upload {
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    int width = 0, height = 0;
    bool opaque = false;  // every pixel's alpha is 255
    SDL_Texture* texture = nullptr;
  };
  // A picture (or the part of it between two texture coordinates) scaled once to the size it is drawn at.
  struct ScaledCopy {
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    int width = 0, height = 0;
    Vec2 offset, size;  // where the quad lay in the copy
    Vec2 uv0{0, 0}, uv1{1, 1};
    uint64_t lastFrame = 0;
    SDL_Texture* texture = nullptr;
    bool opaque = false;
    std::vector<uint8_t> pixels;  // its RGBA bytes, kept when it is small (a card's corner)
  };
  // A shape drawn once as it is asked for, in the frame's pixels.
  struct ShapeCopy {
    const Texture* tex = nullptr;
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    SDL_Rect dst{};  // the pixels it covers, within the frame
    uint64_t lastFrame = 0;
    SDL_Texture* texture = nullptr;
  };
  // Draws triangles from their shape copy; false when there is none (yet) and they must be drawn as they
  // come.
  bool DrawShapeCopy(const Texture* tex, Upload* up, const SDL_Vertex* verts, int count, const int* indices,
                     int indexCount);
  bool MakeShapeCopy(ShapeCopy& sc, Upload* up);
  // Blends a flat colour over an upright rectangle on whole pixels straight into the frame's
  // pixels, as the software renderer would; false when it cannot (no frame surface, fractional
  // edges, drawing into a copy).
  bool FillFlatRect(const SDL_Vertex* corners, SDL_Color col);
  // Whether FillFlatRect can blend into the frame right now.
  bool CanFillFrame() const;
  // Triangles made of pairs that the software renderer takes for upright rectangles (a rounded
  // card's nine slices): the pairs it would fill with their flat colour (the card's centre and
  // straight edges) are blended straight into the frame, the parts of the picture it would scale (the
  // corners) copied from scaled copies, the others drawn through it as they come, all in the same
  // order. False, with nothing drawn, when not every pair is such a rectangle or none of them is flat
  // or a part of the picture.
  bool DrawRectPairs(const Texture* tex, Upload* up, const SDL_Vertex* verts, int count, const int* indices,
                     int indexCount);
  // Whether the clip cuts into `r`: the software renderer then places the texels of a picture
  // scaled as it comes differently from a copy's, which is not used there.
  bool ClipCuts(const SDL_Rect& r) const;
  // Pixels held in scaled and shape copies together.
  size_t CopiedPixels() const;
  // One picture of the static layer, as it was asked for.
  struct StaticDraw {
    const Texture* tex = nullptr;
    std::weak_ptr<char> alive;
    uint64_t version = 0;
    bool quad = true;
    Vec2 center, size;
    float rotation = 0;
    Color tint;
    std::vector<Vertex> verts;
    std::vector<int> indices;
  };
  struct StaticLayer {
    std::vector<StaticDraw> draws;
    SDL_Color clear{};
    int width = 0, height = 0;
  };
  static bool Same(const StaticLayer& a, const StaticLayer& b);
  void DrawQuadNow(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint);
  void DrawTrianglesNow(const Texture* tex, const std::vector<Vertex>& verts,
                        const std::vector<int>& indices);
  void DrawStatic(const StaticDraw& d);
  // Ends the recording by drawing what it holds as it comes.
  void DrawRecorded();
  // Paints the recorded layer into layer_; false when it cannot.
  bool PaintStaticLayer();
  void FlushClear();
  Upload* Resolve(const Texture* tex);
  // The copy of `tex` (its part from uv0 to uv1) scaled to w x h, made now if need be; null when it
  // cannot be made.
  const ScaledCopy* ScaledCopyOf(const Texture* tex, Upload& up, Vec2 offset, Vec2 size, int w, int h,
                                 Vec2 uv0, Vec2 uv1);
  // Blends a copy's kept pixels, tinted by `col`, into the frame's pixels at `dst` the way the software
  // renderer would copy it there; false when it cannot be sure to (then the renderer copies it).
  bool BlendIntoFrame(const ScaledCopy& sc, const SDL_Rect& dst, SDL_Color col);
  void DropScaledCopies(bool all);
  // Draws an upright quad showing the picture from uv0 to uv1 from its scaled copy; false when it has
  // none (yet) and must be drawn as it comes. Copies cover at least `minArea` pixels.
  bool DrawUprightCopy(const Texture* tex, Upload& up, float x0, float y0, Vec2 size, uint32_t rgba,
                       Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1}, int minArea = kMinScaledCopyArea);
  // Pictures smaller than this on screen are scaled as they are drawn: a copy would save little.
  static constexpr int kMinScaledCopyArea = 128 * 128;

  SDL_Renderer* renderer_;
  SDL_Surface* frameSurface_ = nullptr;
  bool software_ = false;
  bool shortcuts_ = true;
  std::optional<SDL_Color> pendingClear_;
  uint64_t frame_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0;
  std::unordered_map<const Texture*, Upload> cache_;
  std::unordered_multimap<const Texture*, ScaledCopy> scaled_;
  std::vector<ShapeCopy> shapes_;
  bool recording_ = false;
  StaticLayer recorded_, previous_, painted_;  // this frame's, the last frame's, the one in layer_
  SDL_Texture* layer_ = nullptr;
  uint64_t layerFrame_ = 0;  // the last frame that copied it
  uint64_t layerPaints_ = 0;
};

// Saves what the renderer has drawn so far (before present) as a PNG. False with a
// message in `error` (and the log) when it cannot.
bool SaveRendererPng(SDL_Renderer* renderer, const std::string& path, std::string* error = nullptr);

}  // namespace eng
