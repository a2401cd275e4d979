/*
 * Paints the striker pictures and hands them out by index. Each row of Table pairs a name and
 * three colours with a pattern function; Paint runs that pattern, clips it to a disc and adds
 * shading, shadow and rims. StrikerDesigns does this on first use through the paint cache and
 * keeps the textures for the rest of the run. Pictures and names are both built by walking Table,
 * so an index means the same design in either list.
 */
#include "scenes/board/StrikerDesigns.h"

#include <cmath>
#include <functional>

#include "platform/render/PaintCache.h"
#include "platform/render/TexturePainter.h"
#include "sim/BoardTunables.h"
#include "scenes/board/PaintHelpers.h"

namespace kel {

namespace {

using eng::Color;
using eng::Paint;
using eng::TexturePainter;
using eng::Vec2;

constexpr int kPx = 160;
// Leaves 10 pixels of margin in the 160-pixel square, room for the shadow, which reaches down to
// 80 + 4 + 72 = 156.
constexpr float kDisc = 70;  // disc radius in pixels
const Vec2 kC{kPx * 0.5f, kPx * 0.5f};

struct Design {
  const char* name;
  Color base, deep, accent;
  // Receives its own design, so one pattern can serve several colour sets.
  std::function<void(TexturePainter&, const Design&)> pattern;
};

void Rings(TexturePainter& p, const Design& d) {
  for (float r : {0.82f, 0.6f, 0.38f}) p.Ring(kC, kDisc * r, 4, d.accent);
  p.FillCircle(kC, kDisc * 0.14f, d.accent);
}

void StarPattern(TexturePainter& p, const Design& d) {
  board_art::Star(p, kC, kDisc * 0.78f, kDisc * 0.2f, 5, -eng::kPi / 2, d.accent);
}

void Waves(TexturePainter& p, const Design& d) {
  for (int row = -3; row <= 3; ++row) {
    float y0 = kC.y + row * 20.f;
    Vec2 prev{0, y0};
    for (int x = 4; x <= kPx; x += 4) {
      Vec2 next{float(x), y0 + 6 * std::sin(x * 0.09f)};
      // For negative odd rows the remainder is -1, which still counts as true, so the two colours
      // alternate on both sides of the centre.
      p.Line(prev, next, 6, row % 2 ? d.accent : Color::Lerp(d.accent, d.base, 0.5f));
      prev = next;
    }
  }
}

void Cross(TexturePainter& p, const Design& d) {
  p.Line({kC.x, kC.y - kDisc * 0.7f}, {kC.x, kC.y + kDisc * 0.7f}, 20, d.accent);
  p.Line({kC.x - kDisc * 0.7f, kC.y}, {kC.x + kDisc * 0.7f, kC.y}, 20, d.accent);
  p.Ring(kC, kDisc * 0.86f, 5, d.accent);
}

void Rays(TexturePainter& p, const Design& d) {
  for (int i = 0; i < 12; ++i) {
    float a = 2 * eng::kPi * i / 12;
    // The rays start at 0.3 of the radius, exactly where the filled hub drawn afterwards ends, and
    // even ones are thicker.
    p.Line(kC + Vec2{std::cos(a), std::sin(a)} * (kDisc * 0.3f), kC + Vec2{std::cos(a), std::sin(a)} * kDisc,
           i % 2 ? 6.f : 11.f, d.accent);
  }
  p.FillCircle(kC, kDisc * 0.3f, d.accent);
  p.FillCircle(kC, kDisc * 0.18f, d.base);
}

void DotRing(TexturePainter& p, const Design& d) {
  for (int i = 0; i < 10; ++i) {
    float a = 2 * eng::kPi * i / 10;
    p.FillCircle(kC + Vec2{std::cos(a), std::sin(a)} * (kDisc * 0.66f), 8, d.accent);
  }
  for (int i = 0; i < 5; ++i) {
    float a = 2 * eng::kPi * i / 5 + 0.3f;
    p.FillCircle(kC + Vec2{std::cos(a), std::sin(a)} * (kDisc * 0.32f), 6, d.accent);
  }
  p.FillCircle(kC, 7, d.accent);
}

void Stripes(TexturePainter& p, const Design& d) {
  for (int i = -8; i <= 8; ++i) {
    float o = i * 18.f;
    // Each diagonal runs 120 pixels either way from its middle, past the edges of the square, so
    // the mask leaves no stripe ending inside the disc.
    p.Line({kC.x + o - 120, kC.y + 120}, {kC.x + o + 120, kC.y - 120}, 7,
           Color::Lerp(d.base, d.accent, 0.35f));
  }
  p.Ring(kC, kDisc * 0.9f, 6, d.accent);
  p.Ring(kC, kDisc * 0.35f, 5, d.accent);
}

void Snowflake(TexturePainter& p, const Design& d) {
  for (int i = 0; i < 6; ++i) {
    float a = 2 * eng::kPi * i / 6;
    Vec2 dir{std::cos(a), std::sin(a)}, n{-dir.y, dir.x};
    p.Line(kC, kC + dir * (kDisc * 0.75f), 6, d.accent);
    for (float f : {0.4f, 0.6f}) {
      Vec2 at = kC + dir * (kDisc * f);
      // Adding or subtracting the perpendicular n turns the barbs 45 degrees to either side of the
      // arm.
      p.Line(at, at + (dir + n) * (kDisc * 0.14f), 4, d.accent);
      p.Line(at, at + (dir - n) * (kDisc * 0.14f), 4, d.accent);
    }
  }
  p.FillCircle(kC, 8, d.accent);
}

void Checker(TexturePainter& p, const Design& d) {
  const float cell = 20;
  // 160 / 20 gives 8 by 8 cells, so the disc's centre falls on a corner where four cells meet.
  for (int y = 0; y < kPx / cell; ++y)
    for (int x = 0; x < kPx / cell; ++x)
      if ((x + y) % 2) p.FillRect({x * cell, y * cell, cell, cell}, Color::Lerp(d.base, d.accent, 0.85f));
  p.Ring(kC, kDisc * 0.5f, 8, d.deep);
  p.FillCircle(kC, kDisc * 0.42f, d.base);
  p.FillCircle(kC, kDisc * 0.16f, d.accent);
}

// The row order defines the design index, and row 0 is also the fallback in StrikerDesign. The
// vector is static, so references to its rows stay valid.
const std::vector<Design>& Table() {
  static const std::vector<Design> t = {
      {"Classic", Color::Hex(0xf4efe4), Color::Hex(0xc8bfae), Color::Hex(0x9a8a72), Rings},
      {"Ruby Star", Color::Hex(0xd42a3a), Color::Hex(0x7c0c1a), Color::Hex(0xfff3d6), StarPattern},
      {"Ocean", Color::Hex(0x2a74c9), Color::Hex(0x123c78), Color::Hex(0xbfe6ff), Waves},
      {"Emerald", Color::Hex(0x24a35a), Color::Hex(0x0f5a2c), Color::Hex(0xf4f8e8), Cross},
      {"Sunburst", Color::Hex(0xf6b21b), Color::Hex(0xc46a0a), Color::Hex(0xfff6cf), Rays},
      {"Violet", Color::Hex(0x8a4fd8), Color::Hex(0x46227a), Color::Hex(0xf2e2ff), DotRing},
      {"Carbon", Color::Hex(0x2a2a2e), Color::Hex(0x0c0c0e), Color::Hex(0xe7b943), Stripes},
      {"Frost", Color::Hex(0x7fd7e8), Color::Hex(0x2f8aa6), Color::Hex(0xffffff), Snowflake},
      {"Racer", Color::Hex(0xf15a24), Color::Hex(0x8f2a08), Color::Hex(0x1d1d1f), Checker},
  };
  return t;
}

// The function shares its name with eng::Paint; Paint::Radial still finds the type, because a name
// before :: is looked up among types and namespaces only.
void Paint(const Design& d, eng::Texture& t) {
  // The pattern is painted over the whole square and clipped to the disc, then lit and rimmed.
  auto face = std::make_shared<eng::Texture>(std::string("striker_") + d.name, kPx, kPx);
  TexturePainter fp(*face);
  fp.FillRect({0, 0, float(kPx), float(kPx)},
              Paint::Radial({kC.x - 20, kC.y - 24}, kDisc * 1.6f, d.base, d.deep));
  d.pattern(fp, d);
  fp.FillRect({0, 0, float(kPx), float(kPx)}, Paint::Radial({kC.x - 22, kC.y - 26}, kDisc * 1.5f,
                                                            Color(1, 1, 1, 0.22f), Color(0, 0, 0, 0.25f)));
  // Masking happens on a separate texture: done on the target, it would also erase the shadow that
  // shows beyond the disc.
  board_art::MaskToCircle(*face, kC, kDisc);

  TexturePainter p(t);
  p.FillCircle({kC.x + 3, kC.y + 4}, kDisc + 2, Color(0, 0, 0, 0.3f));  // faint shadow
  p.Composite(*face, 0, 0);
  p.Ring(kC, kDisc, 4, d.deep);
  p.Ring(kC, kDisc - 4, 1.5f, Color(1, 1, 1, 0.35f));
}

}  // namespace

const std::vector<eng::TextureRef>& StrikerDesigns() {
  static const std::vector<eng::TextureRef> all = [] {
    std::vector<eng::TextureRef> v;
    // Painted once, or read back from the picture cache.
    for (const auto& d : Table())
      v.push_back(eng::paint_cache::Painted(std::string("striker_") + d.name, kPx, kPx, "striker",
                                            [&d](eng::Texture& t) { Paint(d, t); }));
    return v;
  }();
  return all;
}

const std::vector<std::string>& StrikerDesignNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& d : Table()) v.push_back(d.name);
    return v;
  }();
  return names;
}

// The disc's 70 pixels stand for the radius before scaling, so an object scaled by kStrikerScale
// shows a disc of exactly kStrikerRadius.
float StrikerPixelsPerUnit() { return kDisc / (board::kStrikerRadius / board::kStrikerScale); }

const eng::TextureRef& StrikerDesign(int index) {
  const auto& all = StrikerDesigns();
  // An index outside 0 to 8, such as -1 or 9, gives the first design instead of reading past the
  // vector.
  return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : all[0];
}

}  // namespace kel
