#pragma once
#include <optional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace eng {

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;  // pixels, y down, (x, y) the top-left corner
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  bool operator==(const RectF&) const = default;
};

struct Vertex {
  Vec2 pos;  // pixels, y down
  Color color;
  Vec2 uv;  // 0..1, v down
};

// Immediate-mode drawing onto the frame, in the target's pixels (y down). The window and
// the offscreen (headless, screenshot) targets implement it over SDL's renderer.
class Graphics {
 public:
  virtual ~Graphics() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void Clear(Color c) = 0;
  // A textured quad centred at `center`, `size` in pixels, turned by `rotationDeg`
  // (counter-clockwise as seen on screen), tinted. A null texture draws a flat colour.
  // A negative size component mirrors the picture along that axis.
  virtual void DrawQuad(const Texture* tex, Vec2 center, Vec2 size, float rotationDeg, Color tint) = 0;
  // Textured triangles (indices into verts); a null texture draws flat colours.
  virtual void DrawTriangles(const Texture* tex, const std::vector<Vertex>& verts,
                             const std::vector<int>& indices) = 0;
  // Limits drawing to a rectangle (scroll views, masks); nullopt lifts it.
  virtual void SetClip(std::optional<RectF> clip) = 0;
  // The frame is drawn: anything held back goes out now (before it is presented or read).
  virtual void Finish() {}
  // What is drawn between these two, right after Clear, stays put behind everything else (the
  // backdrop and the board): a target may keep it as one picture the frame's size and copy that
  // whole while the same pictures are drawn at the same places. Drawing it as it comes is right too.
  virtual void BeginStaticLayer() {}
  virtual void EndStaticLayer() {}
};

}  // namespace eng
