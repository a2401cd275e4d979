#pragma once
#include <cstdint>

#include "platform/render/Graphics.h"
#include "platform/render/Texture.h"

namespace eng {

// What a shape is filled with: a flat colour, or a linear or radial gradient, in the
// texture's pixel coordinates (y down).
struct Paint {
  enum class Kind { Solid, Linear, Radial };
  Kind kind = Kind::Solid;
  Color a = Color::White();  // solid colour; gradient start (at p0 / the centre)
  Color b = Color::White();  // gradient end (at p1 / the radius)
  Vec2 p0, p1;
  float radius = 1;

  Paint() = default;
  Paint(Color c) : a(c), b(c) {}  // NOLINT: a colour is a paint
  static Paint Linear(Vec2 from, Color fromColor, Vec2 to, Color toColor);
  static Paint Radial(Vec2 center, float radius, Color inner, Color outer);
  Color At(Vec2 p) const;
};

// Draws anti-aliased shapes into a texture by signed-distance coverage, alpha-over what is
// there. Coordinates are pixels with (0, 0) the top-left corner of the texture; pixel (x, y)
// is sampled at its centre (x + 0.5, y + 0.5). Every call bumps the texture's version.
class TexturePainter {
 public:
  explicit TexturePainter(Texture& target) : t_(target) {}

  void Clear(Color c = Color::Clear());  // replaces, no blending
  void FillRect(RectF r, const Paint& p);
  void FillCircle(Vec2 center, float radius, const Paint& p);
  // The band between radius - width and radius.
  void Ring(Vec2 center, float radius, float width, const Paint& p);
  void FillRoundedRect(RectF r, float cornerRadius, const Paint& p);
  // An outline of `width` pixels lying inside the rectangle.
  void StrokeRoundedRect(RectF r, float cornerRadius, float width, const Paint& p);
  // A capsule from a to b, `width` pixels thick, with round ends.
  void Line(Vec2 a, Vec2 b, float width, const Paint& p);
  // Wood grain over the rectangle: rings along x, bent by noise, between light and dark.
  void WoodGrain(RectF r, Color light, Color dark, float ringsPerHundredPx, uint32_t seed);
  // Alpha-over another texture at (x, y), tinted.
  void Composite(const Texture& src, int x, int y, Color tint = Color::White());

  // Smooth value noise in [0, 1], repeatable for a seed.
  static float Noise(float x, float y, uint32_t seed);

 private:
  template <class Sdf>
  void Shape(float x0, float y0, float x1, float y1, const Paint& p, Sdf sdf);
  Texture& t_;
};

}  // namespace eng
