/*
 * Checks 2D rendering from the bottom up: colour markup and text rasterising, camera mapping, the
 * software painter, then whole frames drawn into an offscreen target and read back as pixels. The
 * frame tests share the RenderScene fixture, which builds one camera, a gradient and two sprites.
 * Its Draw renders the current state and its Px finds where a world point lands, so expectations
 * are written in world units. The screen size is global state, so tests that depend on it replace
 * it through ScreenSizeGuard, which puts the old size back. Most comparisons allow a tolerance,
 * because blending and float mapping do not give exact bytes.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/GradientSprite.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/render/ScreenLayer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextRaster.h"
#include "platform/render/TexturePainter.h"

using namespace eng;

namespace {

struct MarkupCase {
  const char* name;
  std::string input;
  std::vector<TextRun> expected;
};

const Color kBase = Color::White();
const Color kYellow{1, 1, 0, 1};
const Color kRed{1, 0, 0, 1};
// The markup case spells this alpha as hex 80, which is 128 of 255, so the expected value is
// written as that fraction and not as 0.5.
const Color kHalfBlue{0, 0, 1, 128 / 255.f};

void ExpectColorNear(Color a, Color b) {
  EXPECT_NEAR(a.r, b.r, 1e-4f);
  EXPECT_NEAR(a.g, b.g, 1e-4f);
  EXPECT_NEAR(a.b, b.b, 1e-4f);
  EXPECT_NEAR(a.a, b.a, 1e-4f);
}

TEST(ColorMarkup, ParsesTable) {
  // Malformed or unknown tags must survive as literal text in the base colour, while an accepted
  // tag disappears from the output. A tag pair with nothing between its ends yields no run at all,
  // so the last case expects only "z".
  const std::vector<MarkupCase> cases = {
      {"empty", "", {}},
      {"plain", "Hello", {{"Hello", kBase}}},
      {"one tag", "1200<color=#ffff00ff>/</color>2900", {{"1200", kBase}, {"/", kYellow}, {"2900", kBase}}},
      {"rgb only", "<color=#FF0000>red</color>", {{"red", kRed}}},
      {"alpha", "<color=#0000ff80>b</color>", {{"b", kHalfBlue}}},
      {"nested",
       "a<color=#ff0000>b<color=#ffff00>c</color>d</color>e",
       {{"a", kBase}, {"b", kRed}, {"c", kYellow}, {"d", kRed}, {"e", kBase}}},
      {"unclosed colours the rest", "x<color=#ff0000>yz", {{"x", kBase}, {"yz", kRed}}},
      {"bad hex kept", "<color=#ggg000>t</color>", {{"<color=#ggg000>t</color>", kBase}}},
      {"wrong length kept", "<color=#fff>t", {{"<color=#fff>t", kBase}}},
      {"no closing bracket kept", "<color=#ff0000 t", {{"<color=#ff0000 t", kBase}}},
      {"stray close kept", "a</color>b", {{"a</color>b", kBase}}},
      {"other tags kept", "<b>x</b>", {{"<b>x</b>", kBase}}},
      {"empty tag drops nothing", "<color=#ff0000></color>z", {{"z", kBase}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runs = ParseColorMarkup(c.input, kBase);
    // This has to be a fatal check: the loop below indexes both lists by the same i and would read
    // past the shorter one if the counts differed.
    ASSERT_EQ(runs.size(), c.expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.expected[i].text);
      ExpectColorNear(runs[i].color, c.expected[i].color);
    }
  }
}

// Counts pixels whose colour is close to c (glyph cores, not their blended edges).
int CountPixelsNear(const Texture& t, Color c) {
  int n = 0;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const uint8_t* p = t.at(x, y);
      if (p[3] > 200 && std::abs(p[0] - c.r * 255) < 40 && std::abs(p[1] - c.g * 255) < 40 &&
          std::abs(p[2] - c.b * 255) < 40)
        ++n;
    }
  return n;
}

TEST(TextRaster, RunsKeepTheirColours) {
  TextStyle st;
  st.pixelSize = 40;
  auto tex = RasterizeText({{"RED", kRed}, {"YEL", kYellow}}, st);
  ASSERT_TRUE(tex);
  EXPECT_GT(tex->width, 40);
  EXPECT_GT(tex->height, 20);
  EXPECT_GT(CountPixelsNear(*tex, kRed), 20);
  EXPECT_GT(CountPixelsNear(*tex, kYellow), 20);
  // Red glyphs come first: no yellow in the left quarter, no red in the right quarter.
  int redRight = 0, yellowLeft = 0;
  for (int y = 0; y < tex->height; ++y)
    for (int x = 0; x < tex->width; ++x) {
      const uint8_t* p = tex->at(x, y);
      if (p[3] < 200) continue;
      // Both colours have strong red, so green tells them apart: below 60 counts as red, above 200
      // as yellow. Blended edge pixels in between count as neither.
      bool red = p[0] > 200 && p[1]<60, yellow = p[0]> 200 && p[1] > 200;
      if (x > tex->width * 3 / 4 && red) ++redRight;
      if (x < tex->width / 4 && yellow) ++yellowLeft;
    }
  EXPECT_EQ(redRight, 0);
  EXPECT_EQ(yellowLeft, 0);
}

TEST(TextRaster, WrappingAndBreaksAddLines) {
  TextStyle st;
  st.pixelSize = 36;
  std::vector<TextRun> runs = {{"the quick brown fox jumps over the lazy dog", kBase}};
  Vec2 one = MeasureText(runs, st);
  // A third of the unwrapped width forces the sentence onto about three lines or more. The height
  // check asks for only 2.5 times one line, which leaves slack for spacing between lines.
  st.wrapWidth = static_cast<int>(one.x / 3);
  Vec2 wrapped = MeasureText(runs, st);
  EXPECT_GE(wrapped.y, one.y * 2.5f);
  EXPECT_LE(wrapped.x, st.wrapWidth);
  auto tex = RasterizeText(runs, st);
  // The picture must have exactly the measured size, cut to whole pixels, so a layout made from
  // MeasureText fits what RasterizeText later returns.
  EXPECT_EQ(tex->width, static_cast<int>(wrapped.x));
  EXPECT_EQ(tex->height, static_cast<int>(wrapped.y));

  TextStyle plain;
  Vec2 broken = MeasureText({{"ab\ncd", kBase}}, plain);
  Vec2 single = MeasureText({{"ab", kBase}}, plain);
  EXPECT_GT(broken.y, single.y * 1.5f);

  // A single word wider than the line is split rather than overflowing.
  st.wrapWidth = 60;
  // The style still has pixel size 36, the same as the sentence above, so one.y is the height of
  // one line here too and the last check means the word was split over more than two lines.
  Vec2 longWord = MeasureText({{"Supercalifragilistic", kBase}}, st);
  EXPECT_LE(longWord.x, 60);
  EXPECT_GT(longWord.y, one.y * 2);
}

TEST(TextRaster, EmptyTextIsOneTransparentPixel) {
  // No runs still gives a real texture and not null, so a caller can draw the result without a
  // special case for empty text.
  auto tex = RasterizeText({}, TextStyle{});
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width, 1);
  EXPECT_EQ(tex->height, 1);
  EXPECT_EQ(tex->at(0, 0)[3], 0);
}

TEST(TextRaster, AlignmentMovesShortLines) {
  TextStyle st;
  st.pixelSize = 30;
  // Finds the leftmost column with alpha above 100 in rows rowFrom up to, but not including,
  // rowTo. With no such pixel it returns the texture width.
  auto firstInk = [](const Texture& t, int rowFrom, int rowTo) {
    int best = t.width;
    for (int y = rowFrom; y < rowTo; ++y)
      for (int x = 0; x < t.width; ++x)
        if (t.at(x, y)[3] > 100) best = std::min(best, x);
    return best;
  };
  std::vector<TextRun> runs = {{"WWWWWWWW\nii", kBase}};
  st.align = TextAlign::Left;
  auto left = RasterizeText(runs, st);
  st.align = TextAlign::Right;
  auto right = RasterizeText(runs, st);
  // The text has two lines, so the lower half holds only the short "ii". The wide first line sets
  // the texture width and leaves it room to move.
  int half = left->height / 2;
  EXPECT_LT(firstInk(*left, half, left->height), left->width / 4);
  EXPECT_GT(firstInk(*right, half, right->height), right->width / 2);
  // The same request again is served from the cache.
  EXPECT_EQ(RasterizeText(runs, st).get(), right.get());
}

// ---- camera ---------------------------------------------------------------------------

struct ScreenSizeGuard {
  // Member initialisers run before the constructor body, so these hold the old size by the time
  // the body overwrites it.
  int w = Screen::width, h = Screen::height;
  ScreenSizeGuard(int nw, int nh) { Screen::width = nw, Screen::height = nh; }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so a
  // changed size does not leak into later tests.
  ~ScreenSizeGuard() { Screen::width = w, Screen::height = h; }
};

void ExpectNear(Vec2 a, Vec2 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

TEST(Camera, KnownPointsUpright180AndOtherSizes) {
  struct Case {
    int w, h;
    float rot;
    Vec2 world;
    // Pixels count from the top left with y pointing down. At 540x960, world (1, 2) is 270 + 96 =
    // 366 across and 480 - 192 = 288 down; turned 180 degrees both offsets flip, giving (174,
    // 672). With the camera at 90 degrees, world right points down the screen, so (1, 0) lands at
    // (270, 576).
    Vec2 px;
  };
  // Ortho size 5: 10 world units fill the height, so 96 px a unit at 960 high, 72 at 720.
  const std::vector<Case> cases = {
      {540, 960, 0, {0, 0}, {270, 480}},   {540, 960, 0, {1, 2}, {366, 288}},
      {540, 960, 180, {1, 2}, {174, 672}}, {540, 960, 90, {1, 0}, {270, 576}},
      {1280, 720, 0, {-2, 1}, {496, 288}}, {1280, 720, 180, {-2, 1}, {784, 432}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rot " << c.rot);
    ScreenSizeGuard size(c.w, c.h);
    Engine e;
    auto* cam = e.CreateObject("Main Camera")->AddComponent<Camera>();
    // No engine frame runs between this turn and the queries below, so the mapping has to follow
    // the transform at once.
    cam->transform().localRotation = c.rot;
    ExpectNear(cam->WorldToScreenPoint(Vec3(c.world)), c.px, 1e-3f);
    Vec3 back = cam->ScreenToWorldPoint(c.px);
    ExpectNear(back.xy(), c.world, 1e-4f);
    // Compared exactly: a screen point comes back on the z = 0 plane and not at some camera depth.
    EXPECT_EQ(back.z, 0);
  }
}

TEST(Camera, RoundTripsThroughAMovedTurnedCamera) {
  for (auto [w, h] : {std::pair{540, 960}, std::pair{1024, 768}}) {
    ScreenSizeGuard size(w, h);
    Engine e;
    auto* cam = e.CreateObject("cam")->AddComponent<Camera>();
    // Size 5.6 makes the height 11.2 world units, about 85.7 px a unit at 960 high and 68.6 at
    // 768. With the 37 degree turn and the offset, scale, rotation and translation are all in
    // play, and a wrong order of undoing them shows up.
    cam->orthographicSize = 5.6f;
    cam->transform().localPosition = {0.3f, -0.7f, -10};
    for (float rot : {0.f, 180.f, 37.f}) {
      cam->transform().localRotation = rot;
      for (Vec2 p : {Vec2{0, 0}, Vec2{2.397f, -2.397f}, Vec2{-1.51f, 1.741f}}) {
        Vec2 px = cam->WorldToScreenPoint(Vec3(p));
        ExpectNear(cam->ScreenToWorldPoint(px).xy(), p, 1e-4f);
      }
      // The camera's own position is always the middle of the screen.
      ExpectNear(cam->WorldToScreenPoint({0.3f, -0.7f, 0}), {w / 2.f, h / 2.f}, 1e-3f);
    }
  }
}

TEST(Camera, MainIsFirstEnabledAndClearsWhenDestroyed) {
  Engine e;
  EXPECT_EQ(Camera::main(), nullptr);
  auto* a = e.CreateObject("a")->AddComponent<Camera>();
  auto* b = e.CreateObject("b")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), a);
  a->SetEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  a->SetEnabled(true);
  // With b's object inactive, a is the only camera that can be main. Switching off the component
  // and switching off its object must both take a camera out of the choice.
  b->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), a);
  e.Destroy(a->gameObject());
  // The check waits for one frame after Destroy. Null is then right although b still exists,
  // because its object is inactive until the line further down turns it on.
  e.Frame(1.f / 60);
  EXPECT_EQ(Camera::main(), nullptr);
  b->gameObject()->SetActive(true);
  EXPECT_EQ(Camera::main(), b);
}

// ---- painter ----------------------------------------------------------------------------

TEST(TexturePainter, ShapesAreOpaqueInsideClearOutsideSoftAtTheEdge) {
  struct Case {
    const char* name;
    std::function<void(TexturePainter&)> paint;
    std::vector<std::pair<int, int>> opaque, clear;
  };
  const Color k = Color::Hex(0x336699);
  const std::vector<Case> cases = {
      {"circle",
       [&](TexturePainter& p) {
         // Pixels are judged at their centres: (15, 32) is about 16.5 from the middle and so
         // inside radius 20, while (32, 55) is about 23.5 away and outside.
         p.FillCircle({32, 32}, 20, k);
       },
       {{32, 32}, {15, 32}},
       {{5, 5}, {32, 55}}},
      {"ring",
       [&](TexturePainter& p) {
         p.Ring({32, 32}, 20, 6, k);
       },
       {{32, 14}, {49, 32}},
       {{32, 32}, {5, 5}}},
      {"rounded rect",
       [&](TexturePainter& p) {
         // The corner arc is centred at (20, 20) with radius 12. Pixel (9, 9) is about 14.8 away,
         // so it stays clear although it lies within the plain rectangle.
         p.FillRoundedRect({8, 8, 48, 32}, 12, k);
       },
       {{32, 24}, {10, 24}},
       {{9, 9}, {32, 45}}},
      {"outlined rect",
       [&](TexturePainter& p) {
         p.StrokeRoundedRect({8, 8, 48, 32}, 8, 4, k);
       },
       {{32, 9}, {54, 24}},
       {{32, 24}, {2, 2}}},
      {"capsule",
       [&](TexturePainter& p) {
         p.Line({10, 32}, {54, 32}, 8, k);
       },
       {{10, 32}, {32, 33}},
       {{32, 20}, {3, 32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t("t", 64, 64);
    // Painting has to raise the version, because that is how the renderer notices edited pixels
    // and uploads them again, as a later test checks.
    uint64_t v = t.version;
    TexturePainter p(t);
    c.paint(p);
    EXPECT_GT(t.version, v);
    for (auto [x, y] : c.opaque) {
      EXPECT_EQ(t.at(x, y)[3], 255) << x << "," << y;
      // Red must be exactly the 0x33 of the paint colour, so solid pixels carry no trace of the
      // clear background.
      EXPECT_EQ(t.at(x, y)[0], 0x33);
    }
    for (auto [x, y] : c.clear) EXPECT_EQ(t.at(x, y)[3], 0) << x << "," << y;
  }
  // The circle's rim is anti-aliased: some pixels lie strictly between clear and opaque.
  Texture t("t", 64, 64);
  // The rim is about 127 px long, so asking for more than 40 partly covered pixels is a loose
  // bound that a hard-edged circle would still fail.
  TexturePainter(t).FillCircle({32, 32}, 20.3f, k);
  int partial = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (t.at(x, y)[3] > 0 && t.at(x, y)[3] < 255) ++partial;
  EXPECT_GT(partial, 40);
  EXPECT_GT(t.at(52, 32)[3], 0);  // centre 52.5 is 0.2 px past the radius
  EXPECT_LT(t.at(52, 32)[3], 255);
}

TEST(TexturePainter, GradientsAndAlphaOver) {
  Texture t("t", 100, 10);
  TexturePainter p(t);
  // The gradient is sampled at pixel centres: x = 50 lies at 50.5 of 100, which gives about 129,
  // and x = 99 lies at 99.5, which gives about 254.
  p.FillRect({0, 0, 100, 10}, Paint::Linear({0, 0}, Color::Black(), {100, 0}, Color::White()));
  EXPECT_LT(t.at(0, 5)[0], 5);
  EXPECT_NEAR(t.at(50, 5)[0], 128, 3);
  EXPECT_GT(t.at(99, 5)[0], 250);

  Texture r("r", 41, 41);
  // The centre lies on the middle of pixel (20, 20), so that pixel is pure red. Pixel (20, 2) is
  // 18 of 20 away, nine tenths of the way to blue, or about 230.
  TexturePainter(r).FillCircle({20.5f, 20.5f}, 20,
                               Paint::Radial({20.5f, 20.5f}, 20, Color(1, 0, 0), Color(0, 0, 1)));
  EXPECT_GT(r.at(20, 20)[0], 240);
  EXPECT_GT(r.at(20, 2)[2], 200);

  // Half-transparent white over opaque black gives opaque mid grey; onto clear it stays half.
  Texture o("o", 2, 1);
  TexturePainter po(o);
  po.FillRect({0, 0, 1, 1}, Color::Black());
  po.FillRect({0, 0, 2, 1}, Color(1, 1, 1, 0.5f));
  EXPECT_EQ(o.at(0, 0)[3], 255);
  EXPECT_NEAR(o.at(0, 0)[0], 128, 1);
  EXPECT_NEAR(o.at(1, 0)[3], 128, 1);
  // The colour stays full white while only alpha is halved, so textures hold straight alpha and
  // not colour multiplied by alpha.
  EXPECT_EQ(o.at(1, 0)[0], 255);

  Texture dst("d", 8, 8);
  // Places the 2x1 picture with its left pixel at (6, 7). That pixel is opaque mid grey, and the
  // red tint keeps its red of 128 and takes green to 0.
  TexturePainter(dst).Composite(o, 6, 7, Color(1, 0, 0));
  EXPECT_EQ(dst.at(6, 7)[3], 255);
  EXPECT_NEAR(dst.at(6, 7)[0], 128, 1);
  EXPECT_EQ(dst.at(6, 7)[1], 0);  // tinted
}

TEST(TexturePainter, WoodGrainVariesAndRepeats) {
  Texture a("a", 64, 64), b("b", 64, 64);
  TexturePainter(a).WoodGrain({0, 0, 64, 64}, Color::Hex(0xe8c99a), Color::Hex(0xb8895a), 8, 7);
  TexturePainter(b).WoodGrain({0, 0, 64, 64}, Color::Hex(0xe8c99a), Color::Hex(0xb8895a), 8, 7);
  EXPECT_EQ(a.rgba, b.rgba);
  int lo = 255, hi = 0;
  // The two wood colours have reds of 232 and 184, at most 48 apart without further shading, so a
  // spread above 20 along one row means the grain really shows.
  for (int x = 0; x < 64; ++x) lo = std::min<int>(lo, a.at(x, 10)[0]), hi = std::max<int>(hi, a.at(x, 10)[0]);
  EXPECT_GT(hi - lo, 20);
  EXPECT_EQ(a.at(0, 0)[3], 255);
}

// ---- offscreen rendering ----------------------------------------------------------------

TextureRef Solid(Color c, int w = 100, int h = 100) {
  auto t = std::make_shared<Texture>("solid", w, h);
  TexturePainter(*t).Clear(c);
  return t;
}

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const Texture& frame, Vec2 px) {
  // Cuts the position down to a whole pixel and ignores alpha. The mapping may land a hair to
  // either side of a pixel border, so probe points should keep some distance from shape edges.
  const uint8_t* p = frame.at(static_cast<int>(px.x), static_cast<int>(px.y));
  return {p[0], p[1], p[2]};
}

void ExpectRgb(Rgb got, Rgb want, int tol = 6) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

// Member order matters: the screen size is set before anything is built, and the engine must exist
// before the render system is created from it and bound to the reference.
struct RenderScene : testing::Test {
  ScreenSizeGuard size{540, 960};
  Engine e;
  OffscreenTarget target{540, 960};
  RenderSystem& rs = e.AddSubsystem<RenderSystem>(e);
  Camera* cam = nullptr;
  SpriteRenderer* red = nullptr;
  SpriteRenderer* blue = nullptr;
  GradientSprite* grad = nullptr;
  std::shared_ptr<Material> mat = std::make_shared<Material>("background");

  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests never go
    // on with an unusable target.
    ASSERT_TRUE(target.ok()) << target.error();
    cam = e.CreateObject("Main Camera")->AddComponent<Camera>();
    cam->backgroundColor = Color::Hex(0x102030);
    mat->SetColor("_TopColor", Color::Hex(0x00ff00));
    mat->SetColor("_BottomColor", Color::Hex(0x0000ff));
    grad = e.CreateObject("bg")->AddComponent<GradientSprite>();
    grad->material = mat;
    // Two units high around y = -2, this spans y from -1 to -3. Probes at -1.05 and -2.95
    // therefore sit just inside its top and bottom edges.
    grad->size = {4, 2};
    grad->transform().localPosition = {0, -2, 0};
    grad->sortingOrder = -10;
    red = e.CreateObject("red")->AddComponent<SpriteRenderer>();
    red->sprite = Solid(Color::White());
    // This sprite is white and gets its red from the tint, while the blue one has its colour in
    // the pixels, so both ways of colouring are covered.
    red->color = Color::Hex(0xff0000);
    red->transform().localPosition = {-1.5f, 2, 0};
    blue = e.CreateObject("blue")->AddComponent<SpriteRenderer>();
    blue->sprite = Solid(Color::Hex(0x0000ff));
    blue->transform().localPosition = {1.5f, 2, 0};
    blue->transform().localRotation = 45;
    blue->transform().SetScale(0.5f);
  }
  Texture Draw() {
    // Renders without running an engine frame, so no time passes and nothing moves between
    // arranging the scene and reading it.
    rs.Render(target.graphics());
    return target.ReadPixels();
  }
  // Uses the camera as it is at the moment of the call, so it has to be called after the camera is
  // turned or moved.
  Vec2 Px(Vec2 world) { return cam->WorldToScreenPoint(Vec3(world)); }
};

TEST_F(RenderScene, SpritesAndGradientShowTheirColours) {
  Texture f = Draw();
  ASSERT_EQ(f.width, 540);
  ExpectRgb(PixelAt(f, {5, 5}), {0x10, 0x20, 0x30});
  ExpectRgb(PixelAt(f, Px({-1.5f, 2})), {255, 0, 0});
  ExpectRgb(PixelAt(f, Px({1.5f, 2})), {0, 0, 255});
  // 100 px at 100 px a unit is one unit (96 px) wide: just inside red, just outside is background.
  ExpectRgb(PixelAt(f, Px({-1.5f + 0.45f, 2})), {255, 0, 0});
  ExpectRgb(PixelAt(f, Px({-1.5f + 0.55f, 2})), {0x10, 0x20, 0x30});
  // Blue is half size and turned 45 degrees: its corner direction reaches further than its side.
  ExpectRgb(PixelAt(f, Px({1.5f + 0.3f, 2})), {0, 0, 255});
  // The half-size square has sides 0.25 from its centre and corners about 0.354 away. Turned 45
  // degrees, a corner points right, so 0.3 across is inside, but (0.2, 0.2) is about 0.283 along a
  // side's direction and outside.
  ExpectRgb(PixelAt(f, Px({1.5f + 0.2f, 2.2f})), {0x10, 0x20, 0x30});
  // The gradient: green at the top edge, blue at the bottom, a mix in the middle.
  ExpectRgb(PixelAt(f, Px({0, -1.05f})), {0, 242, 13}, 10);
  // The gradient covers 192 px, so its colour shifts by more than one level a row, and the
  // tolerance is wider than for flat colours.
  ExpectRgb(PixelAt(f, Px({0, -2.95f})), {0, 13, 242}, 10);
  ExpectRgb(PixelAt(f, Px({0, -2})), {0, 128, 128}, 10);
}

TEST_F(RenderScene, MaterialChangeRecoloursEveryUser) {
  auto* second = e.CreateObject("bg2")->AddComponent<GradientSprite>();
  second->material = mat;
  second->transform().localPosition = {0, 3.5f, 0};
  // Both components hold the same material, which is changed after they were set up, so the
  // colours must be read when drawing. Making both ends yellow leaves no gradient, and any probe
  // point would do.
  mat->SetColor("_TopColor", Color::Hex(0xffff00));
  mat->SetColor("_BottomColor", Color::Hex(0xffff00));
  Texture f = Draw();
  ExpectRgb(PixelAt(f, Px({0, -2})), {255, 255, 0});
  ExpectRgb(PixelAt(f, Px({0, 3.5f})), {255, 255, 0});
}

TEST_F(RenderScene, OrderIsSortingOrderThenCreation) {
  // Created after red, same order: drawn over it.
  auto* green = e.CreateObject("green")->AddComponent<SpriteRenderer>();
  green->sprite = Solid(Color::Hex(0x00ff00));
  green->transform().localPosition = {-1.5f, 2, 0};
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {0, 255, 0});
  // Minus one puts green below red although it was created later, so the sorting order outranks
  // creation.
  green->sortingOrder = -1;
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {255, 0, 0});
  // Hidden ones are not drawn at all.
  red->gameObject()->SetActive(false);
  // Green showing up here also proves that it was being drawn under red in the step before.
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {0, 255, 0});
  green->SetEnabled(false);
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {0x10, 0x20, 0x30});
}

TEST_F(RenderScene, TurnedCameraShowsTheBoardUpsideDown) {
  cam->transform().localRotation = 180;
  Texture f = Draw();
  // Red sits left and above the centre in the world; the turned view shows it right and below.
  Vec2 p = Px({-1.5f, 2});
  // World (-1.5, 2) would be at (126, 288) upright. The half turn about the centre (270, 480)
  // takes it to (414, 672).
  EXPECT_GT(p.x, 270);
  EXPECT_GT(p.y, 480);
  ExpectRgb(PixelAt(f, p), {255, 0, 0});
  // The gradient turns with the view: its top edge is now below its bottom edge on screen.
  Vec2 top = Px({0, -1.05f}), bottom = Px({0, -2.95f});
  EXPECT_GT(bottom.y, 0);
  EXPECT_LT(bottom.y, top.y);
  ExpectRgb(PixelAt(f, top), {0, 242, 13}, 10);
}

TEST_F(RenderScene, EditedPicturesReuploadAndDeadOnesAreReleased) {
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {255, 0, 0});
  size_t held = target.graphics().cachedTextureCount();
  EXPECT_GE(held, 2u);
  // Repainting bumps the version: the next frame shows the new pixels.
  TexturePainter(*red->sprite).Clear(Color::Hex(0x808080));
  // The repainted grey is multiplied by the sprite's red tint, so 128 stays in red and the other
  // channels drop to 0.
  ExpectRgb(PixelAt(Draw(), Px({-1.5f, 2})), {128, 0, 0});
  red->sprite.reset();
  // Red gave up its picture above and blue's old one is released here, while one new picture is
  // uploaded. Two out and one in gives held - 1, counted after the draw.
  blue->sprite = Solid(Color::Hex(0x00ffff));
  ExpectRgb(PixelAt(Draw(), Px({1.5f, 2})), {0, 255, 255});
  EXPECT_EQ(target.graphics().cachedTextureCount(), held - 1);
}

TEST_F(RenderScene, ScreenLayersDrawOverTheWorldBySortOrder) {
  struct Layer : ScreenLayer {
    Color c;
    Vec2 at;
    // Layers work in screen pixels and not world units. A null texture draws a plain quad in the
    // given colour, centred on the point.
    void DrawScreen(Graphics& g) override { g.DrawQuad(nullptr, at, {40, 40}, 0, c); }
  };
  Vec2 redPx = Px({-1.5f, 2});
  auto* top = e.CreateObject("top")->AddComponent<Layer>();
  top->c = Color::Hex(0xffffff);
  top->at = redPx;
  // The first layer created gets the higher order, so drawing in creation order alone would leave
  // black on top and fail the test.
  top->sortOrder = 2;
  auto* under = e.CreateObject("under")->AddComponent<Layer>();
  under->c = Color::Hex(0x000000);
  under->at = redPx;
  under->sortOrder = 1;
  ExpectRgb(PixelAt(Draw(), redPx), {255, 255, 255});
  top->gameObject()->SetActive(false);
  ExpectRgb(PixelAt(Draw(), redPx), {0, 0, 0});
}

TEST_F(RenderScene, SavesAPngThatLoadsBack) {
  Draw();
  std::string path = testing::TempDir() + "render_test_frame.png";
  std::string err;
  ASSERT_TRUE(target.SavePng(path, &err)) << err;
  SDL_Surface* s = IMG_Load(path.c_str());
  ASSERT_NE(s, nullptr) << IMG_GetError();
  EXPECT_EQ(s->w, 540);
  EXPECT_EQ(s->h, 960);
  SDL_FreeSurface(s);
  std::remove(path.c_str());

  // A failed save returns false and must name the path in the error, so the message is useful by
  // itself.
  EXPECT_FALSE(target.SavePng("/nonexistent-dir/x/frame.png", &err));
  EXPECT_NE(err.find("/nonexistent-dir/x/frame.png"), std::string::npos) << err;
}

TEST(RenderSystem, NoCameraClearsDarkGrey) {
  Engine e;
  OffscreenTarget target(64, 64);
  // Even with nothing to look through, the frame has to be cleared to a known colour and not left
  // with old contents.
  e.AddSubsystem<RenderSystem>(e).Render(target.graphics());
  Texture f = target.ReadPixels();
  ExpectRgb(PixelAt(f, {10, 10}), {0x1e, 0x1e, 0x1e});
}

// ---- particles --------------------------------------------------------------------------

TEST(ParticleSystem, BurstDiesOutAndStopsByItself) {
  Engine e;
  auto* ps = e.CreateObject("fx")->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->startLifetime = 0.5f;
  EXPECT_FALSE(ps->isPlaying());
  ps->Emit(25);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 25);
  e.Frame(0.25f);
  EXPECT_EQ(ps->particleCount(), 25);
  EXPECT_TRUE(ps->isPlaying());
  // Faded part way.
  EXPECT_LT(ps->ColorAt(ps->particles()[0]).a, 0.6f);
  // Another 20/60 of a second brings the age to about 0.58, past the 0.5 lifetime, so every
  // particle must be gone and the system must have stopped unasked.
  for (int i = 0; i < 20; ++i) e.Frame(1.f / 60);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

TEST(ParticleSystem, ContinuousRateAndStop) {
  Engine e;
  auto* go = e.CreateObject("fx");
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->rateOverTime = 30;
  ps->startLifetime = 10;
  ps->Play();
  // Sixty steps make one second, so 30 particles are due. One either way is allowed for rounding
  // of the fractional emission per step, and the lifetime of 10 keeps any from dying.
  for (int i = 0; i < 60; ++i) e.Frame(1.f / 60);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  // Still emitting, this half second would add about 15 particles, so an unchanged count shows
  // that Stop ends only the emission.
  for (int i = 0; i < 30; ++i) e.Frame(1.f / 60);
  EXPECT_NEAR(ps->particleCount(), 30, 1);  // the live ones keep going
  go->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  // Shown again, it plays again (a celebration object switched on).
  ps->burstCount = 12;
  // The burst must be there as soon as the object is shown, before any frame runs. Hiding it
  // cleared the old particles, so the count is exactly 12.
  go->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 12);
}

TEST(ParticleSystem, GravityModifierBendsTheFlight) {
  for (float mod : {0.f, 1.f, -0.5f}) {
    SCOPED_TRACE(mod);
    Engine e;
    auto* ps = e.CreateObject("fx")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->spreadAngle = 0;  // straight up
    ps->startSpeed = 3;
    ps->startSpeedRandomness = 0;
    ps->gravityModifier = mod;
    ps->startLifetime = 5;
    ps->Emit(1);
    // Thirty steps add up to half a second. Modifier 1 gives 3 - 4.905 = -1.905, and -0.5 gives
    // about 5.45, speeding the particle upwards. Simulate is called directly, so only the
    // particles advance.
    for (int i = 0; i < 30; ++i) ps->Simulate(1.f / 60);
    const auto& p = ps->particles()[0];
    EXPECT_NEAR(p.velocity.x, 0, 1e-4f);
    EXPECT_NEAR(p.velocity.y, 3 - 9.81f * mod * 0.5f, 1e-3f);
  }
}

TEST(ParticleSystem, SameSeedSameSpray) {
  auto spray = [](uint32_t seed) {
    Engine e;
    e.random().Seed(seed);
    auto* ps = e.CreateObject("fx")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    // The angle is the full opening of the cone, so 90 allows 45 degrees to each side of up. At
    // that limit the upward speed equals the sideways speed, which is the bound checked below.
    ps->spreadAngle = 90;
    ps->Emit(10);
    std::vector<float> out;
    for (auto& p : ps->particles()) {
      out.push_back(p.velocity.x);
      // Inside the cone around up.
      EXPECT_GE(p.velocity.y, std::fabs(p.velocity.x) - 1e-4f);
    }
    return out;
  };
  EXPECT_EQ(spray(3), spray(3));
  EXPECT_NE(spray(3), spray(4));
}

TEST_F(RenderScene, ParticlesAreDrawnInTheirColour) {
  auto* ps = e.CreateObject("fx")->AddComponent<ParticleSystem>();
  ps->transform().localPosition = {0, 0, 0};
  ps->playOnAwake = false;
  // Without speed the particles stay on the probe point, and as no time passes before the draw
  // they still show the start colour and nothing of the white end tint.
  ps->startSpeed = 0;
  ps->startSize = 0.5f;
  ps->startColor = Color::Hex(0xffcc00);
  ps->endTint = Color::White();
  ps->Emit(3);
  ExpectRgb(PixelAt(Draw(), Px({0, 0})), {255, 204, 0}, 12);
}

}  // namespace

namespace {

TEST(SdlGraphics, ClipLimitsDrawingAndAnEmptyClipHidesAll) {
  OffscreenTarget target(64, 64);
  ASSERT_TRUE(target.ok()) << target.error();
  Graphics& g = target.graphics();
  struct Case {
    // No clip and an empty clip are opposites: nullopt draws everywhere, while a rectangle of zero
    // size hides everything.
    std::optional<RectF> clip;
    bool insideDrawn, outsideDrawn;
  };
  for (const Case& c : {Case{std::nullopt, true, true}, Case{RectF{0, 0, 32, 64}, true, false},
                        Case{RectF{10, 10, 0, 0}, false, false}}) {
    // The clip persists between calls, so it is lifted before clearing to keep one case's limit
    // from affecting the next.
    g.SetClip(std::nullopt);
    g.Clear(Color::Black());
    g.SetClip(c.clip);
    g.DrawQuad(nullptr, {32, 32}, {64, 64}, 0, Color::White());
    g.SetClip(std::nullopt);
    Texture f = target.ReadPixels();
    // The quad covers the whole target and the half clip ends at x = 32, so columns 16 and 48 lie
    // well to either side of that edge.
    EXPECT_EQ(f.at(16, 32)[0] > 128, c.insideDrawn);
    EXPECT_EQ(f.at(48, 32)[0] > 128, c.outsideDrawn);
  }
}

}  // namespace

namespace {

// A large picture drawn a half turn round and a little enlarged (the joining player's board on a
// 1080-wide screen) lands whole, each quarter where the turn puts it, as it does upright.
TEST(SdlGraphics, ALargePictureTurnedByAHalfTurnLandsWhole) {
  OffscreenTarget target(1100, 1100);
  ASSERT_TRUE(target.ok()) << target.error();
  Graphics& g = target.graphics();
  Texture picture("quarters", 1024, 1024);
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};  // TL TR BL BR
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      // The two comparisons act as 0 or 1 and build the quarter's index: 0 top left, 1 top right,
      // 2 bottom left, 3 bottom right.
      const uint8_t* c = colours[(y >= 512) * 2 + (x >= 512)];
      uint8_t* p = picture.at(x, y);
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  struct Case {
    float degrees;
    // A half turn swaps opposite corners, so the top left shows quarter 3 and the order reads 3,
    // 2, 1, 0. Turns of -180 and 540 degrees must look the same as 180.
    int quarterAt[4];  // which quarter of the picture shows at the screen's TL, TR, BL, BR
  };
  for (const Case& c : {Case{0, {0, 1, 2, 3}}, Case{180, {3, 2, 1, 0}}, Case{-180, {3, 2, 1, 0}},
                        Case{540, {3, 2, 1, 0}}}) {
    SCOPED_TRACE(c.degrees);
    // None of the quarters is black, so any part of the picture that fails to draw counts as a
    // wrong colour.
    g.Clear(Color::Black());
    g.DrawQuad(&picture, {550, 550}, {1060, 1060}, c.degrees, Color::White());
    Texture f = target.ReadPixels();
    // Points across each screen quarter, clear of the seams.
    int wrong = 0;
    for (int q = 0; q < 4; ++q)
      for (int i = 0; i < 12; ++i) {
        // Takes four columns and three rows in each quarter. The first runs x from 60 to 420 and
        // the second from 590 to 950, while the picture spans 20 to 1080 with its seam at 550, so
        // points stay at least 40 px from any border.
        const int x = 60 + (q % 2) * 530 + (i % 4) * 120, y = 60 + (q / 2) * 530 + (i / 4) * 160;
        const uint8_t* want = colours[c.quarterAt[q]];
        const uint8_t* got = f.at(x, y);
        if (std::abs(got[0] - want[0]) > 8 || std::abs(got[1] - want[1]) > 8 || std::abs(got[2] - want[2]) > 8)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
