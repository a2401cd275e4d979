// The software renderer's shortcuts (opaque pictures copied without blending, large upright
// pictures scaled once and then copied 1:1, the static layer copied whole) must draw exactly what
// the plain path draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Game.h"
#include "match/OfflineGameManager.h"
#include "platform/render/Camera.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace {

using eng::Color;
using eng::Vec2;

constexpr int kW = 320, kH = 240;
// The copies are made by the same rasteriser, so the frames should agree to the last bit; a
// step of rounding is allowed for the colour modulation applied to a copy instead of the original.
constexpr int kTolerance = 2;

struct Diff {
  int worst = 0;
  long off = 0;  // pixels differing by more than the tolerance
};

Diff Compare(const eng::Texture& a, const eng::Texture& b) {
  Diff d;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int px = 0;
    for (int c = 0; c < 4; ++c) px = std::max(px, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    d.worst = std::max(d.worst, px);
    d.off += px > kTolerance;
  }
  return d;
}

eng::TextureRef Picture(const std::string& name, int w, int h, uint8_t alpha, uint32_t seed = 1) {
  auto t = std::make_shared<eng::Texture>(name, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = t->at(x, y);
      p[0] = uint8_t(x * 255 / std::max(1, w - 1));
      p[1] = uint8_t(y * 255 / std::max(1, h - 1));
      p[2] = uint8_t(((x / 3 + y / 5) * 37 + seed * 91) & 0xff);
      p[3] = alpha == 255 ? 255 : uint8_t(alpha + (x + y) % 40);
    }
  return t;
}

// A busy opaque background at the frame's own size, so blending mistakes show.
eng::TextureRef Background() {
  auto t = std::make_shared<eng::Texture>("background", kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = t->at(x, y);
      bool dark = ((x / 8) + (y / 8)) % 2;
      p[0] = dark ? 30 : 220;
      p[1] = uint8_t(x);
      p[2] = uint8_t(y);
      p[3] = 255;
    }
  return t;
}

using Scene = std::function<void(eng::Graphics&)>;

// Draws `scene` for several frames with and without the shortcuts (the first frame draws as it
// comes, the second makes the copies, the third uses them) and compares every frame.
struct Frames {
  Diff diff;
  size_t copies = 0;  // scaled copies of upright pictures
  size_t shapes = 0;  // shape copies
};
Frames DrawBoth(const Scene& scene, int frames = 3) {
  Frames out;
  eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
  EXPECT_TRUE(plain.ok() && fast.ok());
  plain.graphics().SetShortcuts(false);
  auto bg = Background();
  for (int i = 0; i < frames; ++i) {
    for (eng::OffscreenTarget* t : {&plain, &fast}) {
      eng::Graphics& g = t->graphics();
      g.Clear(Color::Hex(0x102030));
      g.DrawQuad(bg.get(), {kW / 2.f, kH / 2.f}, {float(kW), float(kH)}, 0, Color::White());
      scene(g);
    }
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    out.diff.worst = std::max(out.diff.worst, d.worst);
    out.diff.off += d.off;
  }
  out.copies = fast.graphics().scaledCopyCount();
  out.shapes = fast.graphics().shapeCopyCount();
  return out;
}

struct QuadCase {
  const char* name;
  uint8_t alpha;  // of the picture's pixels; 255 opaque
  Vec2 texSize, center, size;
  float rotation;
  Color tint;
  bool expectCopy;  // a scaled copy should be in use by the last frame
};

TEST(RenderShortcuts, QuadsDrawTheSameAsThePlainPath) {
  const QuadCase cases[] = {
      {"opaque stretched", 255, {27, 48}, {160, 120}, {270, 200}, 0, Color::White(), true},
      {"opaque stretched, fractional corners",
       255,
       {64, 64},
       {150.3f, 111.7f},
       {201.4f, 180.9f},
       0,
       Color::White(),
       true},
      {"translucent stretched", 60, {40, 30}, {160, 120}, {300, 220}, 0, Color::White(), true},
      {"opaque with a translucent tint",
       255,
       {32, 32},
       {160, 120},
       {240, 180},
       0,
       Color(1, 0.8f, 0.6f, 0.5f),
       true},
      {"opaque, tinted colour", 255, {32, 32}, {160, 120}, {240, 180}, 0, Color(0.3f, 0.9f, 1, 1), true},
      {"off the left and top edges", 255, {50, 50}, {40, 30}, {260, 250}, 0, Color::White(), true},
      {"off the right and bottom edges", 120, {50, 50}, {300, 220}, {260, 250}, 0, Color::White(), true},
      {"a half turn", 255, {50, 40}, {160, 120}, {250, 200}, 180, Color::White(), false},
      {"turned", 255, {50, 40}, {160, 120}, {200, 150}, 30, Color::White(), false},
      {"turned, translucent tint", 255, {50, 40}, {160, 120}, {200, 150}, 30, Color(1, 1, 1, 0.5f), false},
      {"translucent, turned", 100, {50, 40}, {160, 120}, {200, 150}, 30, Color::White(), false},
      {"mirrored", 255, {50, 40}, {160, 120}, {-250, 200}, 0, Color::White(), false},
      {"small", 255, {8, 8}, {100, 100}, {60, 60}, 0, Color::White(), false},
      {"small, translucent tint", 255, {8, 8}, {100, 100}, {60, 60}, 0, Color(1, 1, 1, 0.3f), false},
      {"at its own size", 255, {200, 150}, {160, 120}, {200, 150}, 0, Color::White(), false},
      {"translucent at its own size", 90, {200, 150}, {160.5f, 120.5f}, {200, 150}, 0, Color::White(), false},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto pic = Picture(c.name, int(c.texSize.x), int(c.texSize.y), c.alpha);
    Frames f =
        DrawBoth([&](eng::Graphics& g) { g.DrawQuad(pic.get(), c.center, c.size, c.rotation, c.tint); });
    EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
    EXPECT_EQ(f.copies > 0, c.expectCopy);
  }
}

TEST(RenderShortcuts, StretchedRampAndTrianglesDrawTheSame) {
  // A one-texel-wide ramp stretched over most of the frame (the match's backdrop) and
  // triangles with translucent corners, which must stay blended.
  auto ramp = Picture("ramp", 1, 256, 255);
  auto pic = Picture("pic", 64, 64, 255);
  auto quad = [](Vec2 lo, Vec2 hi, Color c) {
    return std::vector<eng::Vertex>{{{lo.x, lo.y}, c, {0, 0}},
                                    {{hi.x, lo.y}, c, {1, 0}},
                                    {{hi.x, hi.y}, c, {1, 1}},
                                    {{lo.x, hi.y}, c, {0, 1}}};
  };
  const std::vector<int> idx{0, 1, 2, 0, 2, 3};
  struct Case {
    const char* name;
    const eng::Texture* tex;
    std::vector<eng::Vertex> verts;
    bool expectCopy;
  };
  std::vector<Case> cases = {
      {"ramp", ramp.get(), quad({-10, 5.5f}, {330, 230}, Color::White()), true},
      {"ramp, translucent", ramp.get(), quad({0, 0}, {320, 240}, Color(1, 1, 1, 0.4f)), true},
  };
  auto mixed = quad({20, 20}, {300, 220}, Color::White());
  mixed[2].color = Color(1, 1, 1, 0.2f);
  cases.push_back({"corners of different alpha", pic.get(), mixed, false});
  auto sheared = quad({20, 20}, {300, 220}, Color::White());
  sheared[1].pos.y += 30;
  cases.push_back({"not a rectangle", pic.get(), sheared, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f = DrawBoth([&](eng::Graphics& g) { g.DrawTriangles(c.tex, c.verts, idx); });
    EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
    EXPECT_EQ(f.copies > 0, c.expectCopy);
  }
}

TEST(RenderShortcuts, ShapesAtRestDrawTheSameFromTheirCopies) {
  // Shapes drawn alike frame after frame: a ring filling as a fan of triangles, a picture turned at
  // rest. A shape moving every frame, one too small to be worth it, or one the software renderer draws
  // as upright rectangles (a panel's rounded card in nine slices, a dimmed backdrop, blended into the
  // frame directly) is drawn as it comes.
  auto ring = Picture("ring", 64, 64, 90, 4);
  auto card = Picture("card", 64, 64, 120, 2);
  auto opaque = Picture("opaque", 50, 40, 255, 8);
  auto v = [](float x, float y, Color c, float u, float w) { return eng::Vertex{{x, y}, c, {u, w}}; };
  auto nineSlice = [&](Color tint) {
    const float xs[4] = {30, 50, 270, 290}, ys[4] = {40.5f, 60.5f, 180.5f, 200.5f},
                uvs[4] = {0, 0.5f, 0.5f, 1};
    std::vector<eng::Vertex> verts;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) verts.push_back(v(xs[i], ys[j], tint, uvs[i], uvs[j]));
    std::vector<int> idx;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        int a = j * 4 + i;
        idx.insert(idx.end(), {a, a + 1, a + 5, a, a + 5, a + 4});
      }
    return std::make_pair(verts, idx);
  };
  auto fan = [&](float amount, Color tint) {
    std::vector<eng::Vertex> verts{v(160, 120, tint, 0.5f, 0.5f)};
    std::vector<int> idx;
    const int steps = 6;
    for (int i = 0; i <= steps; ++i) {
      float a = amount * 6.2831853f * i / steps;
      verts.push_back(v(160 + 100 * std::sin(a), 120 - 100 * std::cos(a), tint, 0.5f + 0.5f * std::sin(a),
                        0.5f - 0.5f * std::cos(a)));
      if (i > 0) idx.insert(idx.end(), {0, i, i + 1});
    }
    return std::make_pair(verts, idx);
  };
  struct Case {
    const char* name;
    std::function<void(eng::Graphics&, int frame)> draw;
    bool expectCopy;
  };
  const Case cases[] = {
      {"a dimmed backdrop",
       [](eng::Graphics& g, int) {
         g.DrawQuad(nullptr, {kW / 2.f, kH / 2.f}, {kW, kH}, 0, Color(0, 0, 0, 0.72f));
       },
       false},
      {"a dimmed backdrop, tinted",
       [](eng::Graphics& g, int) {
         g.DrawQuad(nullptr, {kW / 2.f, kH / 2.f}, {kW, kH}, 0, Color(0.05f, 0.07f, 0.13f, 0.7f));
       },
       false},
      {"a dimmed band under a clip",
       [](eng::Graphics& g, int) {
         g.SetClip(eng::RectF{20.5f, 15, 200, 100.25f});
         g.DrawQuad(nullptr, {kW / 2.f, kH / 2.f}, {kW, 120}, 0, Color(0.3f, 0.1f, 0.2f, 0.55f));
         g.SetClip(std::nullopt);
       },
       false},
      {"a flat shape turned",
       [](eng::Graphics& g, int) {
         g.DrawQuad(nullptr, {150, 125}, {210, 160}, 35, Color(0.9f, 0.4f, 0.2f, 0.6f));
       },
       true},
      {"a rounded card, translucent tint",
       [&](eng::Graphics& g, int) {
         auto [verts, idx] = nineSlice(Color(0.2f, 0.3f, 0.45f, 0.94f));
         g.DrawTriangles(card.get(), verts, idx);
       },
       false},
      {"a ring three quarters full",
       [&](eng::Graphics& g, int) {
         auto [verts, idx] = fan(0.75f, Color(1, 0.8f, 0.3f, 1));
         g.DrawTriangles(ring.get(), verts, idx);
       },
       true},
      {"corners of different colours",
       [&](eng::Graphics& g, int) {
         auto [verts, idx] = fan(0.6f, Color(1, 1, 1, 0.8f));
         verts[3].color = Color(0.2f, 0.9f, 0.4f, 0.3f);
         g.DrawTriangles(ring.get(), verts, idx);
       },
       true},
      {"a picture turned at rest",
       [&](eng::Graphics& g, int) {
         g.DrawQuad(opaque.get(), {150.3f, 118.6f}, {200, 150}, 30, Color::White());
       },
       true},
      {"a translucent picture turned at rest, faded",
       [&](eng::Graphics& g, int) {
         g.DrawQuad(ring.get(), {170, 110}, {190, 190}, -48, Color(1, 1, 1, 0.6f));
       },
       true},
      {"a ring filling frame by frame",
       [&](eng::Graphics& g, int frame) {
         auto [verts, idx] = fan(0.3f + 0.1f * frame, Color::White());
         g.DrawTriangles(ring.get(), verts, idx);
       },
       false},
      {"a picture turning",
       [&](eng::Graphics& g, int frame) {
         g.DrawQuad(opaque.get(), {150, 118}, {200, 150}, 30.f + frame, Color::White());
       },
       false},
      {"a small shape",
       [](eng::Graphics& g, int) {
         g.DrawQuad(nullptr, {100, 100}, {60, 60}, 20, Color(1, 0, 0, 0.5f));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int frame = 0;
    Frames f = DrawBoth([&](eng::Graphics& g) { c.draw(g, frame++ / 2); }, 4);
    EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
    EXPECT_EQ(f.shapes > 0, c.expectCopy);
  }
}

TEST(RenderShortcuts, RoundedCardsDrawTheSameAsThePlainPath) {
  // The menu's cards and buttons: a flat image with rounded corners in nine slices, whose centre and
  // straight edges are blended into the frame directly and whose corners come from scaled copies
  // tinted as they are blended. Drawn by the real image, tinted, pressed, faded, clipped, cut by the
  // frame's edges, at sizes that scale the corner picture down, up or not at all.
  struct Case {
    const char* name;
    eng::RectF rect;  // canvas units
    float radius;
    Color color;
    Color stateTint = Color::White();
    float canvasScale = 1;    // screen pixels per canvas unit
    Vec2 canvasOffset{0, 0};  // screen position of the canvas's origin
    float rotation = 0;       // degrees, about the card's centre
    std::optional<eng::RectF> clip = std::nullopt;
    bool fading = false;     // its alpha changes from frame to frame
    bool expectCopy = true;  // its corners come from scaled copies by the last frame
  };
  const Color slate(0.23f, 0.29f, 0.4f, 1);
  const Case cases[] = {
      {.name = "tinted", .rect = {30, 40, 260, 150}, .radius = 40, .color = slate},
      {.name = "translucent tint",
       .rect = {20, 24, 280, 190},
       .radius = 36,
       .color = Color(0.12f, 0.17f, 0.26f, 0.94f)},
      {.name = "white", .rect = {30, 40, 260, 150}, .radius = 40, .color = Color::White()},
      {.name = "white, translucent", .rect = {30, 40, 260, 150}, .radius = 40, .color = Color(1, 1, 1, 0.5f)},
      {.name = "pressed",
       .rect = {30, 40, 260, 150},
       .radius = 40,
       .color = Color(0.18f, 0.7f, 0.43f, 1),
       .stateTint = Color(0.78f, 0.78f, 0.78f, 1)},
      {.name = "pressed in a faded group",
       .rect = {30, 40, 260, 150},
       .radius = 40,
       .color = Color(0.85f, 0.6f, 0.12f, 1),
       .stateTint = Color(0.9f, 0.9f, 0.9f, 0.8f),
       .fading = true},
      {.name = "fading in",
       .rect = {30, 40, 260, 150},
       .radius = 40,
       .color = Color(0.23f, 0.44f, 0.85f, 1),
       .fading = true},
      {.name = "a half-size canvas, fractional place",
       .rect = {61.3f, 80.7f, 520.5f, 301.2f},
       .radius = 40,
       .color = Color(0.3f, 0.5f, 0.7f, 1),
       .canvasScale = 0.5f,
       .canvasOffset = {0.5f, 0.25f}},
      {.name = "corners larger than the picture's",
       .rect = {20, 20, 280, 200},
       .radius = 70,
       .color = Color(0.6f, 0.2f, 0.3f, 0.9f)},
      {.name = "corners at the picture's own size",
       .rect = {20, 20, 280, 200},
       .radius = 32,
       .color = Color(0.6f, 0.2f, 0.3f, 1),
       .expectCopy = false},
      {.name = "a pill, no straight sides",
       .rect = {40, 90, 240, 60},
       .radius = 30,
       .color = Color(0.36f, 0.39f, 0.48f, 1)},
      {.name = "a pill, no straight top or bottom",
       .rect = {130, 30, 60, 180},
       .radius = 30,
       .color = Color(0.36f, 0.39f, 0.48f, 1)},
      {.name = "off the left and top edges",
       .rect = {-40, -30, 200, 150},
       .radius = 40,
       .color = Color(0.2f, 0.6f, 0.5f, 0.8f)},
      {.name = "off the right and bottom edges",
       .rect = {200, 150, 200, 150},
       .radius = 40,
       .color = Color(0.2f, 0.6f, 0.5f, 1)},
      {.name = "under a clip cutting through it",
       .rect = {30, 40, 260, 150},
       .radius = 40,
       .color = slate,
       .clip = eng::RectF{45.5f, 20, 200, 120.5f},
       .expectCopy = false},
      {.name = "under a clip around it",
       .rect = {30, 40, 260, 150},
       .radius = 40,
       .color = slate,
       .clip = eng::RectF{10, 10, 300, 220}},
      {.name = "turned",
       .rect = {40, 50, 240, 140},
       .radius = 40,
       .color = slate,
       .rotation = 12,
       .expectCopy = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Image card;
    card.color = c.color;
    card.stateTint = c.stateTint;
    card.cornerRadius = c.radius;
    const Vec2 mid{c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2};
    const eng::UiGeometry geo{eng::Affine2D::Translate(c.canvasOffset) *
                                  eng::Affine2D::Scale({c.canvasScale, c.canvasScale}) *
                                  eng::Affine2D::Translate(mid) * eng::Affine2D::Rotate(c.rotation) *
                                  eng::Affine2D::Translate({-mid.x, -mid.y}),
                              c.rect};
    int frame = 0;
    Frames f = DrawBoth(
        [&](eng::Graphics& g) {
          const float alpha = c.fading ? 0.4f + 0.1f * float(frame++ / 2) : 1;
          if (c.clip) g.SetClip(c.clip);
          card.Draw(eng::UiDrawContext{g, c.canvasScale, alpha}, geo);
          g.SetClip(std::nullopt);
        },
        4);
    EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
    EXPECT_EQ(f.copies > 0, c.expectCopy);
  }
}

TEST(RenderShortcuts, CardsInARowShareTheirCornerCopies) {
  // A column of buttons alike but for their colour, the way the home screen lists them: every corner of
  // one size comes from the same four copies, each tinted its own way. A card turned over them (a
  // panel popping in) draws from the same corner picture as it comes.
  std::vector<eng::Image> cards(6);
  eng::Image turned;
  turned.color = Color(0.9f, 0.9f, 0.9f, 0.7f);
  turned.cornerRadius = 24;
  Frames f = DrawBoth([&](eng::Graphics& g) {
    for (size_t i = 0; i < cards.size(); ++i) {
      cards[i].color = Color(0.1f + 0.15f * i, 0.3f, 0.9f - 0.1f * i, i == 2 ? 0.6f : 1);
      cards[i].cornerRadius = 18;
      cards[i].Draw(eng::UiDrawContext{g}, eng::UiGeometry{{}, {20, 10 + 38.f * i, 280, 34}});
    }
    turned.Draw(eng::UiDrawContext{g},
                eng::UiGeometry{eng::Affine2D::Translate({160, 120}) * eng::Affine2D::Rotate(8),
                                {-90, -50, 180, 100}});
  });
  EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
  EXPECT_EQ(f.copies, 4u);
}

TEST(RenderShortcuts, AShapeCopyFollowsItsPicture) {
  // The same triangle over a picture repainted between frames: never the old pixels, and the old
  // copy let go.
  auto pic = Picture("changing", 48, 48, 140);
  const std::vector<eng::Vertex> verts{{{20, 20}, Color::White(), {0, 0}},
                                       {{300, 40}, Color::White(), {1, 0}},
                                       {{160, 230}, Color::White(), {0.5f, 1}}};
  const std::vector<int> idx{0, 1, 2};
  eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
  plain.graphics().SetShortcuts(false);
  auto draw = [&](int frame) {
    for (eng::OffscreenTarget* t : {&plain, &fast}) {
      t->graphics().Clear(Color::Hex(0x203040));
      t->graphics().DrawTriangles(pic.get(), verts, idx);
      t->graphics().Finish();
    }
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    EXPECT_EQ(d.off, 0) << "frame " << frame << ": worst channel difference " << d.worst;
  };
  int frame = 0;
  for (uint32_t seed : {7u, 9u}) {
    for (int i = 0; i < 3; ++i) draw(frame++);
    EXPECT_EQ(fast.graphics().shapeCopyCount(), 1u);
    auto repainted = Picture("changing", 48, 48, 140, seed);
    pic->rgba = repainted->rgba;
    ++pic->version;
  }
  draw(frame++);
  draw(frame++);
}

TEST(RenderShortcuts, ACopyFollowsThePictureAndItsPlace) {
  // Frame by frame the picture is repainted, then moved, then resized: the copy must never
  // show a stale picture, place or size.
  auto pic = Picture("changing", 40, 30, 255);
  eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
  plain.graphics().SetShortcuts(false);
  Vec2 center{160, 120}, size{280, 210};
  auto draw = [&] {
    for (eng::OffscreenTarget* t : {&plain, &fast}) {
      t->graphics().Clear(Color::Hex(0x000000));
      t->graphics().DrawQuad(pic.get(), center, size, 0, Color::White());
    }
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    EXPECT_EQ(d.off, 0) << "worst channel difference " << d.worst;
  };
  for (int i = 0; i < 3; ++i) draw();
  ASSERT_EQ(fast.graphics().scaledCopyCount(), 1u);
  {
    SCOPED_TRACE("repainted");
    *pic = *Picture("changing", 40, 30, 255, 7);
    ++pic->version;
    draw();
    draw();
    draw();
  }
  {
    SCOPED_TRACE("moved");
    center = {150.5f, 110.25f};
    draw();
    draw();
  }
  {
    SCOPED_TRACE("resized");
    size = {200, 100};
    draw();
    draw();
  }
  {
    SCOPED_TRACE("no longer drawn: the copy is let go");
    for (int i = 0; i < 2; ++i) fast.graphics().Clear(Color::Hex(0x000000));
    EXPECT_EQ(fast.graphics().scaledCopyCount(), 0u);
  }
}

TEST(RenderShortcuts, OnePictureInTwoPlacesKeepsACopyForEach) {
  // The two players' slider tracks: one picture, the same size, rows a fraction of a pixel apart.
  auto pic = Picture("track", 64, 16, 200);  // drawn large enough to earn copies
  Frames f = DrawBoth([&](eng::Graphics& g) {
    g.DrawQuad(pic.get(), {160, 60.4f}, {280, 80.5f}, 0, Color(1, 1, 1, 0.45f));
    g.DrawQuad(pic.get(), {160, 180.6f}, {280, 80.5f}, 0, Color::White());
  });
  EXPECT_EQ(f.diff.off, 0) << "worst channel difference " << f.diff.worst;
  EXPECT_EQ(f.copies, 2u);
}

TEST(RenderShortcuts, TheClearIsLeftOutOnlyUnderAPictureCoveringTheFrame) {
  // A full-frame opaque backdrop makes clearing moot; anything less must still show the clear colour.
  auto backdrop = Picture("backdrop", 27, 48, 255);
  auto glass = Picture("glass", 27, 48, 80);
  struct Case {
    const char* name;
    const eng::Texture* tex;
    Vec2 size;
    Color tint;
  };
  const Case cases[] = {
      {"covering, opaque", backdrop.get(), {float(kW), float(kH)}, Color::White()},
      {"covering, translucent tint", backdrop.get(), {float(kW), float(kH)}, Color(1, 1, 1, 0.5f)},
      {"covering, translucent picture", glass.get(), {float(kW), float(kH)}, Color::White()},
      {"a pixel short", backdrop.get(), {float(kW - 1), float(kH)}, Color::White()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
    plain.graphics().SetShortcuts(false);
    for (int i = 0; i < 4; ++i) {
      for (eng::OffscreenTarget* t : {&plain, &fast}) {
        eng::Graphics& g = t->graphics();
        // Each frame a new clear colour, so a clear left out shows as the last frame's.
        g.Clear(Color(0.2f * i, 0.9f - 0.2f * i, 0.5f, 1));
        g.DrawQuad(c.tex, {c.size.x / 2, c.size.y / 2}, c.size, 0, c.tint);
        g.Finish();
      }
      Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
      EXPECT_EQ(d.off, 0) << "frame " << i << ": worst channel difference " << d.worst;
    }
    EXPECT_GT(fast.graphics().scaledCopyCount(), 0u);
    // A frame with nothing drawn on it is the clear colour, read or saved.
    fast.graphics().Clear(Color(1, 0, 0, 1));
    eng::Texture frame = fast.ReadPixels();
    EXPECT_EQ(frame.at(kW / 2, kH / 2)[0], 255);
    EXPECT_EQ(frame.at(kW / 2, kH / 2)[1], 0);
  }
}

TEST(RenderShortcuts, TheStaticLayerDrawsTheSameAndFollowsWhatItHolds) {
  // A backdrop covering the frame, a translucent shadow stretched under a board that may be turned,
  // then a piece moving over them every frame: the match's layers in small.
  auto backdrop = Picture("backdrop", 27, 48, 255);
  auto shadow = Picture("shadow", 40, 40, 60, 3);
  auto board = Picture("board", 64, 64, 255, 5);
  auto piece = Picture("piece", 16, 16, 150, 9);
  Vec2 shadowAt{165, 128};
  float boardTurn = 0;
  Color clear = Color::Hex(0x0e1422);
  std::optional<eng::RectF> clipInLayer;
  eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
  ASSERT_TRUE(plain.ok() && fast.ok());
  plain.graphics().SetShortcuts(false);
  int frame = 0;
  auto draw = [&](bool withLayer = true) {
    ++frame;
    for (eng::OffscreenTarget* t : {&plain, &fast}) {
      eng::Graphics& g = t->graphics();
      g.SetClip(std::nullopt);
      g.Clear(clear);
      if (withLayer) g.BeginStaticLayer();
      g.DrawQuad(backdrop.get(), {kW / 2.f, kH / 2.f}, {float(kW), float(kH)}, 0, Color::White());
      if (clipInLayer) g.SetClip(clipInLayer);
      g.DrawQuad(shadow.get(), shadowAt, {230, 230}, 0, Color::White());
      g.DrawQuad(board.get(), {160, 120}, {200, 200}, boardTurn, Color::White());
      if (withLayer) g.EndStaticLayer();
      g.SetClip(std::nullopt);
      g.DrawQuad(piece.get(), {40.f + 7 * frame, 100}, {30, 30}, 13.f * frame, Color::White());
      g.Finish();
    }
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    EXPECT_EQ(d.off, 0) << "frame " << frame << ": worst channel difference " << d.worst;
  };
  eng::SdlGraphics& g = fast.graphics();
  // Drawn as it comes until two frames agree; painted once then and copied after.
  draw();
  EXPECT_EQ(g.staticLayerPaints(), 0u);
  for (int i = 0; i < 4; ++i) draw();
  EXPECT_TRUE(g.staticLayerHeld());
  EXPECT_EQ(g.staticLayerPaints(), 1u);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool repainted;  // a new layer by two frames after the change
  };
  const Step steps[] = {
      {"the board turned a half turn (the joiner's view)", [&] { boardTurn = 180; }, true},
      {"the board turned back", [&] { boardTurn = 0; }, true},
      {"the board repainted", [&] { *board = *Picture("board", 64, 64, 255, 6), ++board->version; }, true},
      {"another clear colour", [&] { clear = Color::Hex(0x203040); }, true},
      {"a clip inside the layer: drawn as it comes",
       [&] {
         clipInLayer = eng::RectF{20, 10, 200, 150};
       },
       false},
      {"the clip gone again", [&] { clipInLayer.reset(); }, true},
      {"nothing", [] {}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    uint64_t before = g.staticLayerPaints();
    s.change();
    for (int i = 0; i < 3; ++i) draw();
    EXPECT_EQ(g.staticLayerPaints() - before, s.repainted ? 1u : 0u);
  }
  {
    SCOPED_TRACE("the shadow moving every frame: never painted, always drawn right");
    uint64_t before = g.staticLayerPaints();
    for (int i = 0; i < 5; ++i) {
      shadowAt.x += 0.5f;
      draw();
    }
    EXPECT_EQ(g.staticLayerPaints(), before);
  }
  {
    SCOPED_TRACE("frames without a static layer let it go");
    for (int i = 0; i < 5; ++i) draw();
    EXPECT_TRUE(g.staticLayerHeld());
    draw(false);
    draw(false);
    EXPECT_FALSE(g.staticLayerHeld());
  }
}

TEST(RenderShortcuts, TheStaticLayerIsKeptOnlyOverAnOpaqueClearWithTheShortcutsOn) {
  auto backdrop = Picture("backdrop", 27, 48, 255);
  struct Case {
    const char* name;
    Color clear;
    bool shortcuts;
    bool held;
  };
  const Case cases[] = {
      {"opaque clear", Color::Hex(0x102030), true, true},
      {"translucent clear", Color(0.1f, 0.2f, 0.3f, 0.5f), true, false},
      {"shortcuts off", Color::Hex(0x102030), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::OffscreenTarget plain(kW, kH), fast(kW, kH);
    plain.graphics().SetShortcuts(false);
    fast.graphics().SetShortcuts(c.shortcuts);
    for (int i = 0; i < 4; ++i) {
      for (eng::OffscreenTarget* t : {&plain, &fast}) {
        eng::Graphics& g = t->graphics();
        g.Clear(c.clear);
        g.BeginStaticLayer();
        g.DrawQuad(backdrop.get(), {kW / 2.f, kH / 2.f}, {kW * 0.8f, kH * 0.8f}, 0, Color(1, 1, 1, 0.7f));
        g.EndStaticLayer();
        g.Finish();
      }
      Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
      EXPECT_EQ(d.off, 0) << "frame " << i << ": worst channel difference " << d.worst;
    }
    EXPECT_EQ(fast.graphics().staticLayerHeld(), c.held);
  }
}

// The real scenes at a phone's size: several frames drawn with the shortcuts against the plain path.
class SceneShortcuts : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(prefs_); }
  std::unique_ptr<kel::Game> Open(const std::string& scene) {
    kel::Options o;
    o.headless = true;
    o.scene = scene;
    o.seed = 1;
    o.prefsPath = prefs_;
    o.width = 540;
    o.height = 960;
    auto game = std::make_unique<kel::Game>(o);
    std::string error;
    EXPECT_TRUE(game->Start(&error)) << error;
    return game;
  }
  void ExpectSameFrames(kel::Game& game) {
    eng::OffscreenTarget plain(540, 960), fast(540, 960);
    plain.graphics().SetShortcuts(false);
    game.Render(plain.graphics());
    for (int i = 0; i < 3; ++i) game.Render(fast.graphics());
    // Some copy stands in for pictures drawn as they come.
    const eng::SdlGraphics& g = fast.graphics();
    EXPECT_GT(g.scaledCopyCount() + g.shapeCopyCount() + g.staticLayerHeld(), 0u);
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    EXPECT_EQ(d.off, 0) << "worst channel difference " << d.worst;
  }
  std::string prefs_ = (std::filesystem::temp_directory_path() /
                        ("kelvara_render_shortcuts_" + std::to_string(::getpid()) + ".db"))
                           .string();
};

TEST_F(SceneShortcuts, MenuHomeScreen) {
  auto game = Open("");
  for (int i = 0; i < 30; ++i) game->Frame(eng::Engine::kFixedStep);
  std::string why;
  ASSERT_TRUE(game->Tap("PlayAsGuest", &why)) << why;
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  ExpectSameFrames(*game);
}

TEST_F(SceneShortcuts, MenuPanels) {
  // Every panel the menu opens over the home screen is cards and buttons drawn the same way.
  auto game = Open("");
  for (int i = 0; i < 30; ++i) game->Frame(eng::Engine::kFixedStep);
  {
    SCOPED_TRACE("the login panel");
    ExpectSameFrames(*game);
  }
  std::string why;
  ASSERT_TRUE(game->Tap("PlayAsGuest", &why)) << why;
  struct Panel {
    const char* name;
    std::vector<const char*> open, close;
  };
  const Panel panels[] = {
      {"the profile editor", {"showEditProfilePanel"}, {"closeEditProfilePanel"}},
      {"the striker store", {"ShowStrore"}, {"StoreManager.CloseStore"}},
      {"the arenas", {"OnMultiplyerClicked"}, {"GoBackToMenu"}},
      {"the settings, sound off", {"ShowSettings", "ToggleAudio"}, {"ToggleAudio", "CloseSettings"}},
      {"the computer's levels", {"MenuManager.OnComputerClicked"}, {}},
  };
  for (const Panel& p : panels) {
    SCOPED_TRACE(p.name);
    for (int i = 0; i < 10; ++i) game->Frame(eng::Engine::kFixedStep);
    for (const char* tap : p.open) ASSERT_TRUE(game->Tap(tap, &why)) << why;
    for (int i = 0; i < 30; ++i) game->Frame(eng::Engine::kFixedStep);
    ExpectSameFrames(*game);
    for (const char* tap : p.close) ASSERT_TRUE(game->Tap(tap, &why)) << why;
  }
}

TEST_F(SceneShortcuts, MatchBoard) {
  auto game = Open("CarromOffline");
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  ExpectSameFrames(*game);
}

TEST_F(SceneShortcuts, MatchUnderItsFullScreenPanels) {
  // The quit dialog's dimmed backdrop and card, then the game-over curtain and cards: shapes at rest.
  auto game = Open("CarromOffline");
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  std::string why;
  ASSERT_TRUE(game->Tap("OnQuitClicked", &why)) << why;
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  {
    SCOPED_TRACE("the quit dialog");
    ExpectSameFrames(*game);
  }
  ASSERT_TRUE(game->Tap("OnCancelQuitClicked", &why)) << why;
  auto* gm = game->engine().FindNamed("OfflineGameManager")->GetComponent<kel::OfflineGameManager>();
  ASSERT_NE(gm, nullptr);
  gm->GameOver(gm->player);
  for (int i = 0; i < 240; ++i) game->Frame(eng::Engine::kFixedStep);
  ASSERT_TRUE(gm->gameOverPanel->activeInHierarchy());
  {
    SCOPED_TRACE("the game-over panel");
    ExpectSameFrames(*game);
  }
}

TEST_F(SceneShortcuts, MatchBoardInBothOrientationsFromItsStaticLayer) {
  // The backdrop, shadow and board come from one layer the frame's size; turned for the joiner, it
  // is painted again.
  auto game = Open("CarromOffline");
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  eng::Camera* cam = eng::Camera::MainOf(game->engine());
  ASSERT_NE(cam, nullptr);
  eng::OffscreenTarget fast(540, 960);
  for (float turn : {0.f, 180.f}) {
    SCOPED_TRACE(turn);
    cam->transform().localRotation = turn;
    eng::OffscreenTarget plain(540, 960);
    plain.graphics().SetShortcuts(false);
    game->Render(plain.graphics());
    for (int i = 0; i < 3; ++i) game->Render(fast.graphics());
    EXPECT_TRUE(fast.graphics().staticLayerHeld());
    Diff d = Compare(plain.ReadPixels(), fast.ReadPixels());
    EXPECT_EQ(d.off, 0) << "worst channel difference " << d.worst;
  }
  EXPECT_EQ(fast.graphics().staticLayerPaints(), 2u);
}

}  // namespace
