/*
 * Paints the board, the pieces and the small match controls in code, and gives the pixel densities
 * that bring some of those pictures to world size. Board marks are written in world units and
 * converted by BoardPx, so the picture follows the dimensions used by the simulation. The board is
 * layered from the surface up: markings, shadow, pockets, then a frame with its middle cut out.
 * Most public functions paint on first use and then return the same shared texture; Avatar paints
 * a new one per call because its colours are arguments.
 */
#include "scenes/board/BoardArt.h"

#include <cmath>

#include "platform/render/PaintCache.h"
#include "platform/render/TexturePainter.h"
#include "sim/BoardTunables.h"
#include "scenes/board/PaintHelpers.h"

namespace kel::board_art {

namespace {

using eng::Color;
using eng::Paint;
using eng::RectF;
using eng::TexturePainter;
using eng::Vec2;
using namespace kel::board;

constexpr int kBoardPx = 1024;
// Half the picture's width in world units, frame included. The painting scale and
// BoardPixelsPerUnit both derive from it and must stay equal, or the drawn lines would drift from
// the simulated ones.
constexpr float kOuterHalf = kHalfWidth + kFrameWidth;
constexpr int kPiecePx = 128;
// Leaves 8 px around the disc in a picture whose half-width is 64. The shadow needs that room:
// radius 58 shifted by 3.5 reaches 61.5 px from the centre.
constexpr float kPieceDiscPx = 56;  // disc radius in the piece picture

const Color kInk = Color::Hex(0x1c1512);
const Color kBaseRed = Color::Hex(0xb51f24);

// Board picture coordinates: the centre of the texture is the world origin, y down.
struct BoardPx {
  float s = kBoardPx / (2 * kOuterHalf);
  // World y points up and picture y down, hence the minus. The origin maps to (512, 512) and the
  // world's top-right corner (kOuterHalf, kOuterHalf) to (1024, 0).
  Vec2 P(float wx, float wy) const { return {kBoardPx * 0.5f + wx * s, kBoardPx * 0.5f - wy * s}; }
  float L(float w) const { return w * s; }
};

void PaintSurface(eng::Texture& t, const BoardPx& b) {
  TexturePainter p(t);
  RectF all{0, 0, float(kBoardPx), float(kBoardPx)};
  p.WoodGrain(all, Color::Hex(0xf1dcb0), Color::Hex(0xdcbd86), 1.1f, 17);
  // A warm light in the middle and a soft vignette towards the frame.
  Vec2 c = b.P(0, 0);
  p.FillRect(all, Paint::Radial(c, b.L(kHalfWidth * 1.45f), Color(1, 0.97f, 0.88f, 0.18f),
                                Color(0.3f, 0.16f, 0.05f, 0.32f)));
}

// One side's baseline: two lines between the red end circles, seen from the player at `side`
// (0 bottom, 1 right, 2 top, 3 left).
void PaintBaseline(TexturePainter& p, const BoardPx& b, int side) {
  const float r = kPieceRadius;  // the end circles are a piece across
  // Works out a point for the bottom player and turns it by quarter turns. A bottom point (1, -2)
  // becomes (2, 1) on the right, (-1, 2) at the top and (-2, -1) on the left. A positive across
  // moves towards the centre on every side, so the outer line stays the outer one.
  auto at = [&](float along, float across) {
    float y = -kBaselineY + across;
    switch (side) {
      case 0:
        return b.P(along, y);
      case 1:
        return b.P(-y, along);
      case 2:
        return b.P(-along, -y);
      default:
        return b.P(y, -along);
    }
  };
  float thin = b.L(0.012f), thick = b.L(0.03f);
  // The lines lie one piece radius to either side of the row and stop level with the circle
  // centres, so they touch the circles as tangents.
  p.Line(at(-kBaselineEndX, -r), at(kBaselineEndX, -r), thick, kInk);  // outer line, the heavier one
  p.Line(at(-kBaselineEndX, r), at(kBaselineEndX, r), thin, kInk);
  for (float ex : {-kBaselineEndX, kBaselineEndX}) {
    p.FillCircle(at(ex, 0), b.L(r), kBaseRed);
    p.Ring(at(ex, 0), b.L(r), thin, kInk);
    p.Ring(at(ex, 0), b.L(r * 0.42f), thin * 0.8f, Color(1, 0.9f, 0.8f, 0.55f));
  }
}

// The diagonal arrow of one corner: from near the pocket towards the centre, with its head at the
// pocket and the arc that curls round the baseline's end at the inner end.
void PaintArrow(TexturePainter& p, const BoardPx& b, float sx, float sy) {
  // sx and sy are 1 or -1 and pick the corner. Equal distances on both axes keep every point on
  // the diagonal.
  float w = b.L(0.014f);
  Vec2 tip = b.P(sx * 2.10f, sy * 2.10f), tail = b.P(sx * 1.18f, sy * 1.18f);
  p.Line(tip, tail, w, kInk);
  // Head: two short strokes back from the tip.
  Vec2 back = b.P(sx * 1.98f, sy * 1.98f);
  float o = b.L(0.085f);
  Vec2 d{(tip.x - back.x), (tip.y - back.y)};
  // A vector at right angles to the shaft, then scaled to a fixed length, so the head's spread
  // does not depend on the shaft. The strokes reach back 0.12 on each axis, about 0.17 units, and
  // 0.085 sideways, which gives a half-angle of about 27 degrees.
  Vec2 n{-d.y, d.x};
  n = n.Normalized() * o;
  p.Line(tip, back + n, w, kInk);
  p.Line(tip, back - n, w, kInk);
  // The arc: a circle around a point just inside the tail, open towards the pocket.
  float ar = b.L(0.2f);
  Vec2 ac = b.P(sx * 1.03f, sy * 1.03f);
  // The angle is taken between picture points, so it already fits the y-down picture. Leaving out
  // 0.65 rad on each side of it opens a gap of 1.3 rad, about 74 degrees, facing the pocket.
  float toward = std::atan2(tip.y - ac.y, tip.x - ac.x);
  Arc(p, ac, ar, toward + 0.65f, toward + 2 * eng::kPi - 0.65f, w, kInk);
}

void PaintCentre(TexturePainter& p, const BoardPx& b) {
  Vec2 c = b.P(0, 0);
  float w = b.L(0.014f);
  p.Ring(c, b.L(0.60f), w * 1.6f, kInk);
  p.Ring(c, b.L(0.56f), w * 0.8f, kInk);
  // An eight-pointed star between the rings, as printed on tournament boards.
  for (int i = 0; i < 8; ++i) {
    float a = eng::kPi * i / 4;
    Vec2 d{std::cos(a), std::sin(a)};
    // The spokes run from 0.16 to 0.53, which keeps them clear of the central disc at 0.14 and the
    // inner ring at 0.56.
    p.Line(c + d * b.L(0.16f), c + d * b.L(0.53f), w * 0.7f, Color(kBaseRed.r, kBaseRed.g, kBaseRed.b, 0.7f));
  }
  p.FillCircle(c, b.L(0.14f), kBaseRed);
  p.Ring(c, b.L(0.14f), w, kInk);
  p.Ring(c, b.L(0.06f), w * 0.8f, Color(1, 0.9f, 0.8f, 0.6f));
}

void PaintPocket(TexturePainter& p, const BoardPx& b, float sx, float sy) {
  Vec2 c = b.P(sx * kPocketCentre, sy * kPocketCentre);
  float r = b.L(kPocketRadius);
  // Painted larger than the hole and before it, so only a band 0.022 units wide remains visible.
  p.FillCircle(c, r + b.L(0.022f), Color::Hex(0x2a1a10));  // dark rim
  p.FillCircle(c, r, Paint::Radial(c, r, Color::Hex(0x050404), Color::Hex(0x141010)));
  p.Ring(c, r, b.L(0.012f), Color(0, 0, 0, 0.8f));
}

eng::TextureRef PaintFrame(const BoardPx& b) {
  auto t = std::make_shared<eng::Texture>("board_frame", kBoardPx, kBoardPx);
  TexturePainter p(*t);
  RectF all{0, 0, float(kBoardPx), float(kBoardPx)};
  p.WoodGrain(all, Color::Hex(0x6a3d22), Color::Hex(0x3a1d0e), 2.6f, 5);
  // Polish: a sheen from the top-left.
  p.FillRect(all, Paint::Linear({0, 0}, Color(1, 0.9f, 0.75f, 0.16f), {float(kBoardPx), float(kBoardPx)},
                                Color(0, 0, 0, 0.22f)));
  Vec2 tl = b.P(-kHalfWidth, kHalfWidth);
  RectF window{tl.x, tl.y, b.L(2 * kHalfWidth), b.L(2 * kHalfWidth)};
  float inner = b.L(0.11f);
  // A lit bevel along the inner edge, then the cut-out of the playing window.
  p.StrokeRoundedRect({window.x - 6, window.y - 6, window.w + 12, window.h + 12}, inner + 6, 5,
                      Color(1, 0.85f, 0.6f, 0.22f));
  // The cut has to follow the wood and the sheen, because both fill the whole square and would
  // close the window again.
  CutRoundedRect(*t, window, inner);
  // Rounded outer corners.
  float cr = b.L(0.12f);
  for (int y = 0; y < kBoardPx; ++y)
    for (int x = 0; x < kBoardPx; ++x) {
      float hx = kBoardPx * 0.5f, qx = std::fabs(x + 0.5f - hx) - (hx - cr),
            qy = std::fabs(y + 0.5f - hx) - (hx - cr);
      // Signed distance to a rounded square: negative inside, zero on the edge, positive outside.
      // Halfway down the left edge, qx is cr - 0.5 and qy is far below zero, so d is -0.5 and the
      // pixel keeps its full alpha.
      float d = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - cr;
      uint8_t* px = t->at(x, y);
      // Multiplying, not assigning, keeps the window transparent. The factor falls from 1 at d =
      // -0.5 to 0 at d = 0.5, a soft edge one pixel wide.
      px[3] = static_cast<uint8_t>(std::lround(px[3] * eng::Clamp01(0.5f - d)));
    }
  return t;
}

void PaintBoard(eng::Texture& t) {
  BoardPx b;
  PaintSurface(t, b);
  TexturePainter p(t);
  for (int side = 0; side < 4; ++side) PaintBaseline(p, b, side);
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f}) PaintArrow(p, b, sx, sy);
  PaintCentre(p, b);
  // The frame's shadow falls a little onto the surface.
  Vec2 tl = b.P(-kHalfWidth, kHalfWidth);
  // Each pass moves 2 px further in and gets fainter, from alpha 0.16 to 0.16 - 5 * 0.025 = 0.035.
  // More passes would need a smaller step, as the seventh would already be near zero. The pockets
  // come afterwards and cover it.
  for (int i = 0; i < 6; ++i)
    p.StrokeRoundedRect(
        {tl.x + i * 2.f, tl.y + i * 2.f, b.L(2 * kHalfWidth) - i * 4.f, b.L(2 * kHalfWidth) - i * 4.f},
        b.L(0.11f), 2.5f, Color(0.2f, 0.1f, 0.02f, 0.16f - i * 0.025f));
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f}) PaintPocket(p, b, sx, sy);
  auto frame = PaintFrame(b);
  // Goes on last so the wood hides whatever reached under the frame, while the cut-out window
  // leaves the playing surface visible.
  p.Composite(*frame, 0, 0);
}

void PaintPiece(PieceKind kind, eng::Texture& t) {
  Color face, edge, ring, shine;
  // A new kind needs its colours here and its own branch in PieceName and Piece, which treat
  // anything but white and black as the queen.
  switch (kind) {
    case PieceKind::White:
      face = Color::Hex(0xf6ecd6), edge = Color::Hex(0xcdbb98), ring = Color::Hex(0xb49f7a),
      shine = Color(1, 1, 1, 0.5f);
      break;
    case PieceKind::Black:
      face = Color::Hex(0x3a322e), edge = Color::Hex(0x16110f), ring = Color::Hex(0x6b5f57),
      shine = Color(1, 1, 1, 0.18f);
      break;
    case PieceKind::Queen:
      face = Color::Hex(0xc4242e), edge = Color::Hex(0x7a0d16), ring = Color::Hex(0xf0b4a8),
      shine = Color(1, 1, 1, 0.3f);
      break;
  }
  TexturePainter p(t);
  Vec2 c{kPiecePx * 0.5f, kPiecePx * 0.5f};
  p.FillCircle({c.x + 2.5f, c.y + 3.5f}, kPieceDiscPx + 2, Color(0, 0, 0, 0.28f));  // faint shadow
  // The gradient starts up and to the left of the centre, which makes the disc look lit from
  // there. The far rim is about 77 px from that point and the gradient runs to 84, so the darkest
  // tone is not quite reached.
  p.FillCircle(c, kPieceDiscPx, Paint::Radial({c.x - 14, c.y - 16}, kPieceDiscPx * 1.5f, face, edge));
  p.Ring(c, kPieceDiscPx, 2.5f, Color(edge.r * 0.8f, edge.g * 0.8f, edge.b * 0.8f, 1));
  // The turned rings of a lathe-cut piece.
  p.Ring(c, kPieceDiscPx * 0.74f, 3.5f, ring);
  p.Ring(c, kPieceDiscPx * 0.70f, 1.5f, shine);
  p.Ring(c, kPieceDiscPx * 0.34f, 2.5f, ring);
  p.FillCircle({c.x - 16, c.y - 18}, 12, Paint::Radial({c.x - 16, c.y - 18}, 12, shine, Color(1, 1, 1, 0)));
}

const char* PieceName(PieceKind kind) {
  return kind == PieceKind::White ? "piece_white" : kind == PieceKind::Black ? "piece_black" : "piece_queen";
}

// Painted once, or read back from the picture cache.
eng::TextureRef CachedPiece(PieceKind kind) {
  return eng::paint_cache::Painted(PieceName(kind), kPiecePx, kPiecePx, "piece",
                                   [kind](eng::Texture& t) { PaintPiece(kind, t); });
}

}  // namespace

eng::TextureRef Board() {
  static eng::TextureRef t =
      eng::paint_cache::Painted("board", kBoardPx, kBoardPx, "board", [](eng::Texture& tex) { PaintBoard(tex); });
  return t;
}
float BoardPixelsPerUnit() { return kBoardPx / (2 * kOuterHalf); }

eng::TextureRef Piece(PieceKind kind) {
  // The first call prepares all three pictures, whichever kind it asks for; later calls only
  // choose between them.
  static eng::TextureRef black = CachedPiece(PieceKind::Black), white = CachedPiece(PieceKind::White),
                         queen = CachedPiece(PieceKind::Queen);
  return kind == PieceKind::Black ? black : kind == PieceKind::White ? white : queen;
}
// The disc's radius at scale 1 is kPieceRadius / kPieceScale.
float PiecePixelsPerUnit() { return kPieceDiscPx / (kPieceRadius / kPieceScale); }

eng::TextureRef BoardShadow() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("board_shadow", 256, 256);
    TexturePainter p(*tex);
    // Twelve nested rectangles of alpha 0.05 add up towards the middle. The outermost 2 px get one
    // layer, and from 26 px inwards all twelve overlap, giving 1 - 0.95^12, about 46 percent
    // black.
    for (int i = 0; i < 12; ++i)
      p.FillRoundedRect({4.f + i * 2, 4.f + i * 2, 248.f - i * 4, 248.f - i * 4}, 30, Color(0, 0, 0, 0.05f));
    return tex;
  }();
  return t;
}

eng::TextureRef PowerMarker() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("power_marker", 128, 128);
    TexturePainter p(*tex);
    // Nearly clear in the middle and stronger at the rim, so what lies under the marker stays
    // visible.
    p.FillCircle({64, 64}, 62,
                 Paint::Radial({64, 64}, 62, Color(1, 1, 1, 0.04f), Color(1, 0.95f, 0.7f, 0.28f)));
    p.Ring({64, 64}, 62, 3, Color(1, 0.97f, 0.85f, 0.9f));
    p.Ring({64, 64}, 56, 1.5f, Color(1, 0.97f, 0.85f, 0.35f));
    return tex;
  }();
  return t;
}
// At marker scale 1 (no pull) the ring just frames the striker.
float PowerMarkerPixelsPerUnit() { return 62.f / (kStrikerRadius / kStrikerScale * 1.08f); }

eng::TextureRef AimDot() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("aim_dot", 32, 32);
    TexturePainter p(*tex);
    p.FillCircle({16, 17}, 13, Color(0, 0, 0, 0.25f));
    p.FillCircle({16, 16}, 12, Color::Hex(0xfff8e6));
    p.Ring({16, 16}, 12, 2, Color::Hex(0xd9c49a));
    return tex;
  }();
  return t;
}
// The full 32 px picture spans 0.095 units; the bright disc, 24 px across, comes to about 0.071.
float AimDotPixelsPerUnit() { return 32 / 0.095f; }

eng::TextureRef SliderTrack() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("slider_track", 512, 64);
    TexturePainter p(*tex);
    p.FillRoundedRect({2, 14, 508, 36}, 18, Color(0, 0, 0, 0.35f));
    p.FillRoundedRect({4, 16, 504, 32}, 16,
                      Paint::Linear({0, 16}, Color::Hex(0x4a3426), {0, 48}, Color::Hex(0x2c1d13)));
    p.StrokeRoundedRect({4, 16, 504, 32}, 16, 2, Color(1, 0.85f, 0.6f, 0.3f));
    // The 504 px track is divided into eight parts of 63 px, which gives seven inner ticks, from x
    // = 67 to x = 445.
    for (int i = 1; i < 8; ++i)
      p.Line({4 + 63.f * i, 26}, {4 + 63.f * i, 38}, 2, Color(1, 0.9f, 0.7f, 0.25f));
    return tex;
  }();
  return t;
}

eng::TextureRef SliderHandle() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("slider_handle", 96, 96);
    TexturePainter p(*tex);
    p.FillCircle({49, 51}, 42, Color(0, 0, 0, 0.35f));
    p.FillCircle({48, 48}, 42, Paint::Radial({38, 36}, 56, Color::Hex(0xffffff), Color::Hex(0xc9c2b6)));
    p.Ring({48, 48}, 42, 3, Color::Hex(0x8a7f70));
    for (float dx : {-10.f, 0.f, 10.f}) p.Line({48 + dx, 34}, {48 + dx, 62}, 4, Color::Hex(0x9c9282));
    return tex;
  }();
  return t;
}
// A track of 512 px spans the striker's range plus the handle.
float SliderPixelsPerUnit() { return 512 / (2 * kBaselineEndX + 0.5f); }

eng::TextureRef TimerRing() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("timer_ring", 192, 192);
    TexturePainter(*tex).Ring({96, 96}, 94, 14, Color::White());
    return tex;
  }();
  return t;
}

eng::TextureRef BadgeFrame() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("badge_frame", 160, 160);
    TexturePainter p(*tex);
    p.FillCircle({80, 82}, 76, Color(0, 0, 0, 0.35f));
    p.FillCircle({80, 80}, 76, Paint::Radial({60, 56}, 100, Color::Hex(0x3b4a68), Color::Hex(0x1b2438)));
    p.Ring({80, 80}, 76, 5, Color::Hex(0xe8c46a));
    return tex;
  }();
  return t;
}

eng::TextureRef Avatar(Color skin, Color shirt, Color backdrop) {
  auto tex = std::make_shared<eng::Texture>("avatar", 192, 192);
  TexturePainter p(*tex);
  p.FillCircle({96, 96}, 94,
               Paint::Radial({70, 60}, 140, Color::Lerp(backdrop, Color::White(), 0.25f), backdrop));
  // The centre lies below the picture's lower edge, so only the top of this circle shows. It peaks
  // at 196 - 78 = 118, exactly where the head ends at 80 + 38.
  p.FillCircle({96, 196}, 78, shirt);  // shoulders
  p.FillCircle({96, 80}, 38, skin);    // head
  p.FillCircle({82, 66}, 10, Color(1, 1, 1, 0.18f));
  // Trims the shoulders to the round badge. The ring is drawn after the mask so its outer edge is
  // not trimmed with them.
  MaskToCircle(*tex, {96, 96}, 94);
  p.Ring({96, 96}, 94, 6, Color::Hex(0xf3e9d2));
  return tex;
}

eng::TextureRef Crown() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("crown", 128, 96);
    TexturePainter p(*tex);
    Color gold = Color::Hex(0xf2c14e);
    p.FillRoundedRect({14, 60, 100, 24}, 6, gold);
    p.Line({20, 66}, {14, 20}, 14, gold);
    p.Line({64, 66}, {64, 12}, 14, gold);
    p.Line({108, 66}, {114, 20}, 14, gold);
    p.Line({20, 66}, {42, 40}, 12, gold);
    p.Line({108, 66}, {86, 40}, 12, gold);
    // The tips are drawn after the gold strokes so they sit on top of the points.
    for (Vec2 c : {Vec2{14, 18}, Vec2{64, 10}, Vec2{114, 18}}) p.FillCircle(c, 9, Color::Hex(0xfff1c2));
    p.FillCircle({64, 72}, 7, Color::Hex(0xb3202a));
    return tex;
  }();
  return t;
}

}  // namespace kel::board_art
