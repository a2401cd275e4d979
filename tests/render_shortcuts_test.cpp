// The software renderer's shortcuts (opaque pictures copied without blending, large upright
// pictures scaled once and then copied 1:1) must draw exactly what the plain path draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Game.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/Texture.h"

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
  size_t copies = 0;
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
    EXPECT_GT(fast.graphics().scaledCopyCount(), 0u);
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

TEST_F(SceneShortcuts, MatchBoard) {
  auto game = Open("CarromOffline");
  for (int i = 0; i < 60; ++i) game->Frame(eng::Engine::kFixedStep);
  ExpectSameFrames(*game);
}

}  // namespace
