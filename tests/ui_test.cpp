/*
 * Drives the engine's UI without a window: each test builds a canvas, injects pointer, text and
 * key events, runs a frame, then checks what the widgets report and what they ask to draw.
 * Injected input takes effect only when a frame runs, so checks on state follow a call to Frame.
 * Drawing goes either to a recorder that keeps quads, triangles and clips as data, or to an
 * offscreen target whose pixels are read back. Positions are given in units of a 1080 by 1920
 * canvas and turned into screen pixels through the canvas. The screen size is global state, saved
 * and put back around each test world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraView.h"
#include "platform/render/GradientSprite.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/Screen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Clickable.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/InputFieldMarks.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

using namespace eng;

namespace {

// The caret's blink test counts in these steps, so changing the step changes which half second its
// checks land in.
constexpr float kFrame = 1.f / 60.f;

// Records what the UI asks to draw.
struct FakeGraphics : Graphics {
  // The raw texture pointer is kept for comparing only and does not keep the texture alive. A null
  // one marks a plain coloured quad, which is how the field tests tell bars and carets from text.
  struct Quad {
    const Texture* tex;
    Vec2 center, size;
    float rotation;
    Color tint;
  };
  struct Tris {
    const Texture* tex;
    std::vector<Vertex> verts;
    std::vector<int> indices;
  };
  int w, h;
  std::vector<Quad> quads;
  std::vector<Tris> tris;
  // One entry for each SetClip call, in call order: a rectangle when a clip is set, an empty
  // optional when it is lifted.
  std::vector<std::optional<RectF>> clips;

  FakeGraphics(int w_, int h_) : w(w_), h(h_) {}
  int width() const override { return w; }
  int height() const override { return h; }
  void Clear(Color) override {}
  void DrawQuad(const Texture* tex, Vec2 c, Vec2 s, float rot, Color tint) override {
    quads.push_back({tex, c, s, rot, tint});
  }
  void DrawTriangles(const Texture* tex, const std::vector<Vertex>& v, const std::vector<int>& i) override {
    tris.push_back({tex, v, i});
  }
  void SetClip(std::optional<RectF> c) override { clips.push_back(c); }

  // Sums half the absolute cross product of each index triple, so the winding does not matter.
  // Overlapping triangles count twice, which lets a comparison with the expected area show doubled
  // pieces as well as missing ones. An incomplete triple at the end is ignored.
  double TriangleArea() const {
    double a = 0;
    for (auto& t : tris)
      for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
        Vec2 p = t.verts[size_t(t.indices[k])].pos, q = t.verts[size_t(t.indices[k + 1])].pos,
             r = t.verts[size_t(t.indices[k + 2])].pos;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5;
      }
    return a;
  }
};

// A canvas on a screen of the given size, with input and the event system.
struct UiWorld {
  // Must stay the first members: they are initialised in order of declaration, and the
  // constructor's body then overwrites the global screen size. The engine likewise has to come
  // before the two subsystem references that are created from it.
  int savedW = Screen::width, savedH = Screen::height;
  Engine e;
  Input& in = e.AddSubsystem<Input>();
  UiSystem& ui = e.AddSubsystem<UiSystem>();
  Canvas* canvas;

  UiWorld() {
    // The engine is made current before the canvas is created, and the screen has its size by then
    // too. At 1080 by 1920 the canvas scale is 1, so canvas units and pixels are the same numbers
    // until a test calls SetScreen.
    e.MakeCurrent();
    SetScreen(1080, 1920);
    canvas = e.CreateObject("Canvas")->AddComponent<Canvas>();
  }
  ~UiWorld() {
    Screen::width = savedW;
    Screen::height = savedH;
  }
  static void SetScreen(int w, int h) {
    Screen::width = w;
    Screen::height = h;
  }

  // An element with its top-left corner at `pos` of its parent, in canvas units.
  GameObject* Box(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
    // With no parent given, the element goes directly under the canvas. Elements are created as
    // last siblings, so a later one draws over and covers an earlier one in the same place.
    GameObject* o = e.CreateObject(name, parent ? parent : canvas->gameObject());
    o->AddComponent<RectTransform>()->Place({0, 0}, pos, size);
    return o;
  }
  Image* Panel(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size) {
    return Box(name, parent, pos, size)->AddComponent<Image>();
  }
  // The listener keeps the pointer, so the counter must outlive any click on the button. The Image
  // is what gives the button an area that the pointer can hit and the canvas can draw.
  Button* MakeButton(const std::string& name, Vec2 pos, Vec2 size, int* clicks,
                     GameObject* parent = nullptr) {
    GameObject* o = Box(name, parent, pos, size);
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
  }
  Vec2 Px(Vec2 canvasPoint) const { return canvas->CanvasToScreen(canvasPoint); }
  void Tap(Vec2 canvasPoint) { TapFromTo(canvasPoint, canvasPoint); }
  // Press and release are both queued before the single frame, so the event system has to handle a
  // whole tap within one frame. Tests that need a press to last inject the events themselves, with
  // frames in between.
  void TapFromTo(Vec2 from, Vec2 to) {
    in.InjectPointerDown(Px(from));
    in.InjectPointerUp(Px(to));
    e.Frame(kFrame);
  }
  void Type(const std::string& s) {
    in.InjectText(s);
    e.Frame(kFrame);
  }
};

// The test base comes first, then the world, so the members of UiWorld can be used unqualified in
// the test bodies. A new fixture object for each test gives it a fresh engine and canvas.
struct UiFixture : ::testing::Test, UiWorld {};

// --- Canvas scaling and layout

TEST_F(UiFixture, CanvasFitsTheScreenAndCentres) {
  // The scale is the smaller of width / 1080 and height / 1920, and the rest is split evenly. For
  // 1080 by 1080 that is min(1, 0.5625) = 0.5625: the canvas is 607.5 pixels wide and starts at
  // (1080 - 607.5) / 2 = 236.25. For 1080 by 3000 the scale is 1 and 540 pixels stay free above
  // and below.
  struct Case {
    int w, h;
    float scale;
    Vec2 topLeft, bottomRight;
  };
  for (auto c :
       {Case{540, 960, 0.5f, {0, 0}, {540, 960}}, Case{1080, 1080, 0.5625f, {236.25f, 0}, {843.75f, 1080}},
        Case{1080, 3000, 1.f, {0, 540}, {1080, 2460}}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    SetScreen(c.w, c.h);
    EXPECT_FLOAT_EQ(canvas->scale(), c.scale);
    Vec2 tl = canvas->CanvasToScreen({0, 0}), br = canvas->CanvasToScreen({1080, 1920});
    EXPECT_NEAR(tl.x, c.topLeft.x, 1e-3);
    EXPECT_NEAR(tl.y, c.topLeft.y, 1e-3);
    EXPECT_NEAR(br.x, c.bottomRight.x, 1e-3);
    EXPECT_NEAR(br.y, c.bottomRight.y, 1e-3);
    // The round trip shows that the two conversions are inverses, including the centring offset
    // and not just the scale.
    Vec2 back = canvas->ScreenToCanvas(canvas->CanvasToScreen({300, 700}));
    EXPECT_NEAR(back.x, 300, 1e-3);
    EXPECT_NEAR(back.y, 700, 1e-3);

    // A full-canvas panel covers exactly the fitted area.
    GameObject* o = e.CreateObject("full", canvas->gameObject());
    o->AddComponent<RectTransform>()->Stretch();
    o->AddComponent<Image>();
    FakeGraphics g(c.w, c.h);
    canvas->DrawScreen(g);
    ASSERT_EQ(g.quads.size(), 1u);
    EXPECT_NEAR(g.quads[0].center.x, (c.topLeft.x + c.bottomRight.x) / 2, 1e-3);
    EXPECT_NEAR(g.quads[0].center.y, (c.topLeft.y + c.bottomRight.y) / 2, 1e-3);
    EXPECT_NEAR(g.quads[0].size.x, c.bottomRight.x - c.topLeft.x, 1e-3);
    EXPECT_NEAR(g.quads[0].size.y, c.bottomRight.y - c.topLeft.y, 1e-3);
    // The panel has to be gone before the next size is drawn, or that round would record two quads
    // where exactly one is expected.
    e.Destroy(o);
    e.Frame(kFrame);
  }
}

TEST_F(UiFixture, AnchorsPivotAndNestingInCanvasUnits) {
  // At this size the scale is 0.5, so a mix-up of canvas units and pixels shows in every number
  // below.
  SetScreen(540, 960);
  // A bar stretched along the bottom, 200 high, 40 in from each side.
  GameObject* bar = e.CreateObject("bar", canvas->gameObject());
  auto* rt = bar->AddComponent<RectTransform>();
  rt->anchorMin = {0, 1};
  rt->anchorMax = {1, 1};
  rt->pivot = {0.5f, 1};
  rt->anchoredPosition = {0, 0};
  // With the anchors stretched across the parent, sizeDelta.x is added to the parent's width: 1080
  // - 80 = 1000 units, or 500 pixels, starting at 20. Vertically both anchors lie on the bottom
  // edge, so 200 is the plain height: 100 pixels, from 860 to 960.
  rt->sizeDelta = {-80, 200};
  RectF r = rt->ScreenRect();
  EXPECT_NEAR(r.x, 20, 1e-3);
  EXPECT_NEAR(r.y, 860, 1e-3);
  EXPECT_NEAR(r.w, 500, 1e-3);
  EXPECT_NEAR(r.h, 100, 1e-3);
  // A child centred in it, scaled by its transform about its pivot.
  GameObject* child = e.CreateObject("child", bar);
  auto* crt = child->AddComponent<RectTransform>();
  crt->sizeDelta = {100, 100};
  // The bar's centre is at (540, 1820) units, or (270, 910) pixels. The child's 100 units, doubled
  // by its own scale and halved by the canvas, come to 100 pixels, so its corner lies 50 pixels
  // before the centre on both axes.
  child->transform.localScale = {2, 2, 1};
  RectF cr = crt->ScreenRect();
  EXPECT_NEAR(cr.x, 270 - 50, 1e-3);
  EXPECT_NEAR(cr.y, 910 - 50, 1e-3);
  EXPECT_NEAR(cr.w, 100, 1e-3);
  Vec2 cp = crt->CanvasPosition();
  EXPECT_NEAR(cp.x, 540, 1e-3);
  EXPECT_NEAR(cp.y, 1820, 1e-3);
  // The position is given in units of the whole canvas although the child hangs under the bar, so
  // the setter has to take the parent's place into account for the getter to return the same
  // point.
  crt->SetCanvasPosition({100, 100});
  EXPECT_NEAR(crt->CanvasPosition().x, 100, 1e-2);
  EXPECT_NEAR(crt->CanvasPosition().y, 100, 1e-2);
}

TEST_F(UiFixture, RotationTurnsDrawingAndHits) {
  int clicks = 0;
  // A tall thin button turned a quarter: it now lies across.
  Button* b = MakeButton("turned", {490, 660}, {100, 600}, &clicks);
  auto* rt = b->GetComponent<RectTransform>();
  // Box places elements by their top-left corner. The pivot moves to the centre so that the turn
  // happens about it, and the anchored position is rewritten to match: 490 + 50 and 660 + 300 give
  // (540, 960), the same spot as before.
  rt->pivot = {0.5f, 0.5f};
  rt->anchoredPosition = {540, 960};
  b->transform().localRotation = 90;
  FakeGraphics g(1080, 1920);
  canvas->DrawScreen(g);
  ASSERT_EQ(g.quads.size(), 1u);
  EXPECT_NEAR(g.quads[0].rotation, 90, 1e-3);
  EXPECT_NEAR(g.quads[0].center.x, 540, 1e-3);
  // Turned, the button spans x 240 to 840 and y 910 to 1010; upright it would span x 490 to 590
  // and y 660 to 1260. The two taps each fall inside just one of these, so drawing turned while
  // hit-testing upright would fail both.
  Tap({780, 960});  // inside only once turned
  EXPECT_EQ(clicks, 1);
  Tap({540, 1200});  // inside only if it were upright
  EXPECT_EQ(clicks, 1);
}

// --- Pointer routing

TEST(UiPointer, ButtonClickTable) {
  struct Case {
    const char* name;
    std::function<void(UiWorld&, Button*)> setup;
    Vec2 down, up;
    int clicks;
  };
  // The button covers 100 to 300 on both axes, so the first point is inside it and the second is
  // outside. The 400 by 400 covers start at the canvas corner and contain the whole button.
  const Vec2 in{150, 150}, out{500, 500};
  std::vector<Case> cases = {
      {"up inside the same button", {}, in, in, 1},
      {"moved off before the up", {}, in, out, 0},
      {"pressed elsewhere, released on it", {}, out, in, 0},
      {"covered by a later sibling panel",
       [](UiWorld& w, Button*) {
         w.Panel("cover", nullptr, {0, 0}, {400, 400});
       },
       in, in, 0},
      {"covered by a panel that lets raycasts through",
       [](UiWorld& w, Button*) {
         w.Panel("cover", nullptr, {0, 0}, {400, 400})
             ->gameObject()
             ->AddComponent<CanvasGroup>()
             ->blocksRaycasts = false;
       },
       in, in, 1},
      {"an invisible cover still blocks",
       [](UiWorld& w, Button*) {
         w.Panel("cover", nullptr, {0, 0}, {400, 400})->color = Color::Clear();
       },
       in, in, 0},
      {"a cover that is no raycast target",
       [](UiWorld& w, Button*) {
         w.Panel("cover", nullptr, {0, 0}, {400, 400})->raycastTarget = false;
       },
       in, in, 1},
      {"an earlier sibling does not cover",
       [](UiWorld& w, Button* b) {
         w.Panel("under", nullptr, {0, 0}, {400, 400});
         // The button was created before the panel, so it has to be moved behind it in the sibling
         // order to end up on top.
         b->gameObject()->SetAsLastSibling();
       },
       in, in, 1},
      {"an inactive cover does not block",
       [](UiWorld& w, Button*) {
         w.Panel("cover", nullptr, {0, 0}, {400, 400})->gameObject()->SetActive(false);
       },
       in, in, 1},
      {"not interactable", [](UiWorld&, Button* b) { b->interactable = false; }, in, in, 0},
      {"inactive", [](UiWorld&, Button* b) { b->gameObject()->SetActive(false); }, in, in, 0},
      {"group not interactable",
       [](UiWorld& w, Button*) { w.canvas->gameObject()->AddComponent<CanvasGroup>()->interactable = false; },
       in, in, 0},
      {"a canvas with a higher sortOrder on top",
       [](UiWorld& w, Button*) {
         auto* top = w.e.CreateObject("Top")->AddComponent<Canvas>();
         top->sortOrder = 5;
         w.Panel("cover", top->gameObject(), {0, 0}, {400, 400});
       },
       in, in, 0},
      {"a canvas with a lower sortOrder below",
       [](UiWorld& w, Button*) {
         auto* low = w.e.CreateObject("Low")->AddComponent<Canvas>();
         low->sortOrder = -5;
         w.Panel("cover", low->gameObject(), {0, 0}, {400, 400});
       },
       in, in, 1},
      {"a label and an icon on the button pass the press to it",
       [](UiWorld& w, Button* b) {
         // Both children lie over the button and are hit first; the press has to climb to the
         // nearest ancestor that handles clicks.
         w.Box("label", b->gameObject(), {0, 0}, {200, 200})->AddComponent<Text>()->text = "Play";
         w.Panel("icon", b->gameObject(), {0, 0}, {200, 200});
       },
       in, in, 1},
      {"a mask hides a child outside it from the pointer",
       [](UiWorld& w, Button* b) {
         // The clip starts at the canvas corner, so the button keeps its place when it is moved
         // under it. It still reaches from 100 to 300, but only the part up to 120 shows, and the
         // tap at 150 falls on the hidden part.
         GameObject* clip = w.Box("clip", nullptr, {0, 0}, {120, 120});
         clip->AddComponent<Mask>();
         b->gameObject()->SetParent(clip);
       },
       in, in, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row keeps covers, extra canvases and groups of one row from blocking
    // the next.
    UiWorld w;
    int clicks = 0;
    Button* b = w.MakeButton("btn", {100, 100}, {200, 200}, &clicks);
    if (c.setup) c.setup(w, b);
    w.TapFromTo(c.down, c.up);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(UiFixture, ClickHappensOnTheUpFrameOfAHeldPress) {
  int clicks = 0;
  Button* b = MakeButton("btn", {100, 100}, {200, 200}, &clicks);
  // Down, move and up each get a frame of their own here, unlike Tap, so the state in the middle
  // of a press can be examined.
  in.InjectPointerDown(Px({150, 150}));
  e.Frame(kFrame);
  EXPECT_EQ(clicks, 0);
  // The press shows at once, and draws pressed.
  EXPECT_TRUE(b->isPressed());
  FakeGraphics g(1080, 1920);
  canvas->DrawScreen(g);
  ASSERT_EQ(g.quads.size(), 1u);
  EXPECT_EQ(g.quads[0].tint, b->pressedColor);
  in.InjectPointerMove(Px({160, 160}));
  e.Frame(kFrame);
  EXPECT_EQ(clicks, 0);
  in.InjectPointerUp(Px({160, 160}));
  e.Frame(kFrame);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->isPressed());
  // The pressed tint has to be taken back on release, or the button would go on looking held after
  // its click.
  EXPECT_EQ(b->GetComponent<Image>()->stateTint, b->normalColor);
}

TEST_F(UiFixture, PressRunsTheClickUnlessTheButtonCannotBeUsed) {
  int clicks = 0;
  Button* b = MakeButton("btn", {100, 100}, {200, 200}, &clicks);
  int second = 0;
  // This listener copies the count that the first one has already raised, so it ends at 1. Run in
  // the opposite order it would store 0.
  b->onClick.AddListener([&] { second = clicks; });  // listeners run in order
  EXPECT_TRUE(b->Press());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(second, 1);
  b->interactable = false;
  // A refused Press returns false and runs no listener, which the unchanged count at the end
  // confirms for both the disabled and the inactive button.
  EXPECT_FALSE(b->Press());
  b->interactable = true;
  b->gameObject()->SetActive(false);
  EXPECT_FALSE(b->Press());
  EXPECT_EQ(clicks, 1);
}

// A button on a strip that the finger drags takes no click from the drag; a wobble is still a tap.
TEST(UiPointer, ClickAfterADragTable) {
  struct Case {
    bool clickAfterDrag;
    float wander;  // canvas units the pointer strays before it comes back and goes up
    int clicks;
  };
  // The pointer strays at most to x = 260, still inside the button's 100 to 400, so the lost click
  // in the last row is due to the drag and not to leaving the button. A stray of 5 units still
  // counts as a tap.
  const Case cases[] = {{true, 0, 1}, {true, 60, 1}, {false, 0, 1}, {false, 5, 1}, {false, 60, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clickAfterDrag) + " " + std::to_string(c.wander));
    UiWorld w;
    int clicks = 0;
    Button* b = w.MakeButton("btn", {100, 100}, {300, 300}, &clicks);
    b->clickAfterDrag = c.clickAfterDrag;
    w.in.InjectPointerDown(w.Px({200, 200}));
    w.e.Frame(kFrame);
    w.in.InjectPointerMove(w.Px({200 + c.wander, 200}));
    w.e.Frame(kFrame);
    // The pointer is back at its starting point before the release. Comparing just the press and
    // release positions would find no movement, so the drag has to be remembered from the frame
    // before.
    w.in.InjectPointerMove(w.Px({200, 200}));
    w.in.InjectPointerUp(w.Px({200, 200}));
    w.e.Frame(kFrame);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_TRUE(b->Press());  // the script's tap is no drag
    EXPECT_EQ(clicks, c.clicks + 1);
  }
}

TEST_F(UiFixture, PointerOverUiIsReportedForWorldInput) {
  // A bare panel without any button is enough: what counts is a raycast target under the pointer,
  // not whether it reacts to clicks.
  Panel("p", nullptr, {0, 0}, {200, 200});
  in.InjectPointerMove(Px({100, 100}));
  e.Frame(kFrame);
  EXPECT_TRUE(EventSystem::IsPointerOverUI());
  in.InjectPointerMove(Px({600, 600}));
  e.Frame(kFrame);
  EXPECT_FALSE(EventSystem::IsPointerOverUI());
}

TEST_F(UiFixture, ClickableIsTappedThroughTheMainCameraUnlessUiCoversIt) {
  GameObject* camObj = e.CreateObject("Main Camera");
  auto* cam = camObj->AddComponent<Camera>();
  // A frame runs before the main camera is asked for, and tapWorld needs that camera's view to
  // turn world points into pixels.
  e.Frame(kFrame);
  ASSERT_EQ(Camera::main(), cam);
  GameObject* piece = e.CreateObject("piece");
  piece->transform.localPosition = {1, 1, 0};
  auto* click = piece->AddComponent<Clickable>();
  // The radius is in world units around the piece at (1, 1). The tap at (1.1, 0.9) is about 0.14
  // away and hits; the one at (1.5, 1) is 0.5 away and misses.
  click->radius = 0.3f;
  int hits = 0;
  click->onClick.AddListener([&] { ++hits; });
  auto tapWorld = [&](Vec2 world) {
    Vec2 px = cam->WorldToScreenPoint(world);
    in.InjectPointerDown(px);
    in.InjectPointerUp(px);
    e.Frame(kFrame);
  };
  tapWorld({1.1f, 0.9f});
  EXPECT_EQ(hits, 1);
  tapWorld({1.5f, 1});
  EXPECT_EQ(hits, 1);
  // Under a panel the tap belongs to the UI.
  Vec2 c = canvas->ScreenToCanvas(cam->WorldToScreenPoint({1, 1}));
  // The piece's world position goes to pixels and then to canvas units, so the 100 by 100 panel is
  // centred exactly over it.
  Panel("cover", nullptr, {c.x - 50, c.y - 50}, {100, 100});
  tapWorld({1, 1});
  EXPECT_EQ(hits, 1);
  // Press does not go through the pointer, so the panel that blocks the tap does not block it.
  EXPECT_TRUE(click->Press());
  EXPECT_EQ(hits, 2);
}

// --- Image fill

struct RadialCase {
  float amount;
  int origin;
  bool clockwise;
  double share;          // of the rectangle's area
  int quadrantsTouched;  // -1: do not check
  int quadrant;          // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (screen)
};

TEST_F(UiFixture, RadialFillCoversTheSweptShare) {
  // Not square, so a fill that assumes a square shows.
  const Vec2 pos{100, 100}, size{400, 200};
  // The sweep is measured by share of the rectangle, not by true angle. From the top, an eighth
  // reaches the corner: the triangle with sides 200 and 100 has area 10000, which is 0.125 of 400
  // by 200. A true 45 degrees would cover just 5000. Each quarter turn fills one quadrant, so the
  // starting side and the direction decide which one.
  std::vector<RadialCase> cases = {
      {0, Image::kRadialTop, true, 0, -1, 0},         {0.25f, Image::kRadialTop, true, 0.25, 1, 1},
      {0.25f, Image::kRadialTop, false, 0.25, 1, 0},  {0.25f, Image::kRadialBottom, true, 0.25, 1, 3},
      {0.25f, Image::kRadialRight, true, 0.25, 1, 2}, {0.5f, Image::kRadialLeft, true, 0.5, -1, 0},
      {0.125f, Image::kRadialTop, true, 0.125, 1, 1}, {1, Image::kRadialTop, true, 1, -1, 0},
      {1.5f, Image::kRadialTop, true, 1, -1, 0},  // clamped
  };
  for (auto& c : cases) {
    SCOPED_TRACE("amount " + std::to_string(c.amount) + " origin " + std::to_string(c.origin) +
                 (c.clockwise ? " cw" : " ccw"));
    Image* img = Panel("ring", nullptr, pos, size);
    img->type = Image::Type::Filled;
    img->fillMethod = Image::FillMethod::Radial360;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->fillAmount = c.amount;
    FakeGraphics g(1080, 1920);
    canvas->DrawScreen(g);
    EXPECT_TRUE(g.quads.empty());
    // The tolerance is half a square pixel out of 80000, so a missing or doubled sliver shows. An
    // amount above 1 must give the full area and not wrap round or overlap itself.
    EXPECT_NEAR(g.TriangleArea(), c.share * size.x * size.y, 0.5);
    if (c.amount <= 0) {
      EXPECT_TRUE(g.tris.empty());
    }
    if (c.quadrantsTouched == 1) {
      ASSERT_FALSE(g.tris.empty());
      const Vec2 mid = pos + size * 0.5f;
      for (auto& v : g.tris[0].verts) {
        // The quadrants are numbered clockwise from the top left, so 1 and 2 are the right half
        // and 2 and 3 the bottom half. Vertices on the dividing lines, such as the centre, are
        // allowed on either side by the small margin.
        bool right = c.quadrant == 1 || c.quadrant == 2, bottom = c.quadrant >= 2;
        EXPECT_TRUE(right ? v.pos.x >= mid.x - 1e-3 : v.pos.x <= mid.x + 1e-3) << v.pos.x;
        EXPECT_TRUE(bottom ? v.pos.y >= mid.y - 1e-3 : v.pos.y <= mid.y + 1e-3) << v.pos.y;
        // Texture coordinates follow the positions.
        EXPECT_NEAR(v.uv.x, (v.pos.x - pos.x) / size.x, 1e-4);
        EXPECT_NEAR(v.uv.y, (v.pos.y - pos.y) / size.y, 1e-4);
      }
    }
    e.Destroy(img->gameObject());
    e.Frame(kFrame);
  }
}

TEST_F(UiFixture, BarFillsCropPositionAndTexture) {
  struct Case {
    Image::FillMethod method;
    int origin;
    RectF rect;  // screen pixels at scale 1
    Vec2 uv0, uv1;
  };
  // Texture coordinates are fractions, so the 8 by 8 size of this texture plays no part in the
  // expected values.
  auto tex = std::make_shared<Texture>("bar", 8, 8);
  // A fill of 0.3 keeps 120 of the 400 units across or 30 of the 100 down, at the side of the
  // origin. From the right the bar therefore starts at 100 + 280 = 380 and shows the texture from
  // 0.7 to 1: the picture is cropped, not squeezed.
  for (auto c :
       {Case{Image::FillMethod::Horizontal, Image::kOriginLeft, {100, 100, 120, 100}, {0, 0}, {0.3f, 1}},
        Case{Image::FillMethod::Horizontal, Image::kOriginRight, {380, 100, 120, 100}, {0.7f, 0}, {1, 1}},
        Case{Image::FillMethod::Vertical, Image::kOriginBottom, {100, 170, 400, 30}, {0, 0.7f}, {1, 1}},
        Case{Image::FillMethod::Vertical, Image::kOriginTop, {100, 100, 400, 30}, {0, 0}, {1, 0.3f}}}) {
    SCOPED_TRACE(c.origin);
    Image* img = Panel("bar", nullptr, {100, 100}, {400, 100});
    img->sprite = tex;
    img->type = Image::Type::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = 0.3f;
    FakeGraphics g(1080, 1920);
    canvas->DrawScreen(g);
    ASSERT_EQ(g.tris.size(), 1u);
    const auto& v = g.tris[0].verts;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(g.tris[0].tex, tex.get());
    // Vertex 0 is the top-left corner and vertex 2 the bottom-right one; the checks rely on that
    // order.
    EXPECT_NEAR(v[0].pos.x, c.rect.x, 1e-3);
    EXPECT_NEAR(v[0].pos.y, c.rect.y, 1e-3);
    EXPECT_NEAR(v[2].pos.x, c.rect.x + c.rect.w, 1e-3);
    EXPECT_NEAR(v[2].pos.y, c.rect.y + c.rect.h, 1e-3);
    EXPECT_NEAR(v[0].uv.x, c.uv0.x, 1e-5);
    EXPECT_NEAR(v[0].uv.y, c.uv0.y, 1e-5);
    EXPECT_NEAR(v[2].uv.x, c.uv1.x, 1e-5);
    EXPECT_NEAR(v[2].uv.y, c.uv1.y, 1e-5);
    e.Destroy(img->gameObject());
    e.Frame(kFrame);
  }
}

TEST_F(UiFixture, DrawOrderAlphaMaskAndPreserveAspect) {
  SetScreen(540, 960);
  Image* back = Panel("back", nullptr, {0, 0}, {400, 400});
  back->color = Color(1, 0, 0, 1);
  GameObject* group = Box("group", nullptr, {0, 0}, {400, 400});
  // The group has no Image and draws nothing itself. It passes on its alpha, 0.5 times the inner
  // panel's 0.8 giving 0.4, and its rectangle as the clip.
  group->AddComponent<CanvasGroup>()->alpha = 0.5f;
  group->AddComponent<Mask>();
  Image* inner = Panel("inner", group, {100, 100}, {600, 600});
  inner->color = Color(0, 1, 0, 0.8f);
  Image* pic = Panel("pic", nullptr, {0, 0}, {400, 200});
  pic->sprite = std::make_shared<Texture>("sq", 10, 10);
  pic->preserveAspect = true;
  Panel("hidden", nullptr, {0, 0}, {10, 10})->gameObject()->SetActive(false);
  FakeGraphics g(540, 960);
  canvas->DrawScreen(g);
  // Three quads: back, inner and pic. The group has nothing to draw and the hidden panel is
  // inactive.
  ASSERT_EQ(g.quads.size(), 3u);
  EXPECT_EQ(g.quads[0].tint, back->color);  // parents and earlier siblings first
  EXPECT_NEAR(g.quads[1].tint.a, 0.4f, 1e-6);
  EXPECT_NEAR(g.quads[2].size.x, 100, 1e-3);  // square picture kept square: 200 x 200 units
  EXPECT_NEAR(g.quads[2].size.y, 100, 1e-3);
  // The mask clipped the inner panel to the group's rectangle, then lifted.
  ASSERT_GE(g.clips.size(), 2u);
  ASSERT_TRUE(g.clips[0].has_value());
  // The clip is in pixels: the group's 400 units at scale 0.5. The empty entry after it matters as
  // much, since without it the picture drawn next would be cut too.
  EXPECT_NEAR(g.clips[0]->w, 200, 1e-3);
  EXPECT_FALSE(g.clips[1].has_value());
}

TEST_F(UiFixture, RoundedPanelIsNineSlicedFromTheCornerTexture) {
  Image* p = Panel("panel", nullptr, {100, 100}, {400, 300});
  p->cornerRadius = 40;
  FakeGraphics g(1080, 1920);
  canvas->DrawScreen(g);
  ASSERT_EQ(g.tris.size(), 1u);
  EXPECT_EQ(g.tris[0].tex, Image::RoundedCornerTexture().get());
  // The slices together cover the panel's 120000 square pixels, so none is missing or drawn twice.
  EXPECT_NEAR(g.TriangleArea(), 400.0 * 300.0, 0.5);
  // The corner squares are the radius wide whatever the panel's size.
  EXPECT_NEAR(g.tris[0].verts[1].pos.x - g.tris[0].verts[0].pos.x, 40, 1e-3);
}

// Rounded panels drawn for real at window sizes whose canvas scale is not a round number: the
// nine slices must meet without a gap of background between them.
TEST_F(UiFixture, RoundedPanelHasNoSeamsAtOddScales) {
  // This local type hides the engine's Screen inside the test; the real screen size is set through
  // SetScreen, which still sees the engine's.
  struct Screen {
    int w, h;
  };
  struct Place {
    Vec2 pos, size;
    float radius;
  };
  const Screen screens[] = {{720, 1280}, {540, 960}, {1080, 1920}, {833, 1481}, {600, 1067}};
  const Place places[] = {
      {{110, 660}, {860, 600}, 44},
      {{137.5f, 411.2f}, {481.4f, 283.6f}, 40},
      {{73.3f, 655.7f}, {760.7f, 150}, 40},
      {{300.2f, 1200.9f}, {480, 280}, 36},
  };
  for (const Screen& sc : screens)
    for (const Place& pl : places) {
      SCOPED_TRACE(std::to_string(sc.w) + "x" + std::to_string(sc.h) + " at " + std::to_string(pl.pos.x) +
                   ", " + std::to_string(pl.pos.y));
      SetScreen(sc.w, sc.h);
      Image* p = Panel("rounded", nullptr, pl.pos, pl.size);
      p->color = Color::Hex(0xf0d040);
      p->cornerRadius = pl.radius;
      OffscreenTarget target(sc.w, sc.h);
      ASSERT_TRUE(target.ok()) << target.error();
      // Black lies far from the panel's colour in red and green, so background showing through a
      // gap exceeds the tolerance below.
      target.graphics().Clear(Color::Hex(0x000000));
      canvas->DrawScreen(target.graphics());
      Texture f = target.ReadPixels();
      // The interior: the panel less its corner squares and a pixel of soft edge all round.
      Vec2 tl = Px(pl.pos), br = Px(pl.pos + pl.size);
      // The corner's size in pixels, rounded up, with two more for its soft edge: a radius of 44
      // at 720 by 1280 is 29.3 pixels, so 32 are left out.
      int corner = int(std::ceil(pl.radius * canvas->scale())) + 2;
      int seams = 0;
      for (int y = int(tl.y) + 2; y < int(br.y) - 2; ++y)
        for (int x = int(tl.x) + 2; x < int(br.x) - 2; ++x) {
          // A pixel is skipped only when it is near both a vertical and a horizontal edge, that
          // is, in one of the four corner squares. The strips between the corners stay in the
          // check, since the slices meet along their sides.
          if ((x < tl.x + corner || x > br.x - corner) && (y < tl.y + corner || y > br.y - corner)) continue;
          const uint8_t* px = f.at(x, y);
          if (std::abs(px[0] - 0xf0) > 6 || std::abs(px[1] - 0xd0) > 6 || std::abs(px[2] - 0x40) > 6) ++seams;
        }
      EXPECT_EQ(seams, 0);
      e.Destroy(p->gameObject());
      e.Frame(kFrame);
    }
}

// The backdrop gradient behind the board and the menus, however it is turned, scaled or
// mirrored, looks as the blend of its corners' colours.
TEST(GradientBackdrop, LooksLikeItsCornersBlended) {
  struct Case {
    const char* name;
    float rotation;
    Vec3 scale;
    Vec2 size;
  };
  const Case cases[] = {
      {"the board's backdrop", 0, {10, 16, 1}, {1, 1}}, {"turned over", 180, {10, 16, 1}, {1, 1}},
      {"on its side", 90, {1, 1, 1}, {6, 4}},           {"mirrored", 0, {-1, -1, 1}, {4, 6}},
      {"a small one", 0, {1, 1, 1}, {2.3f, 1.7f}},      {"tilted", 20, {1, 1, 1}, {3, 3}},
  };
  // The colours differ in all channels and the lower one is partly transparent, so a wrong blend
  // of alpha shows as well as a wrong blend of colour.
  const Color top = Color::Hex(0x2b4a7e), bottom = Color(0.05f, 0.9f, 0.3f, 0.8f);
  const int w = 270, h = 480;
  const CameraView view = CameraView::Make({0, 0}, 0, 5, {float(w), float(h)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.MakeCurrent();
    auto* grad = e.CreateObject("bg")->AddComponent<GradientSprite>();
    grad->material = std::make_shared<Material>("bg");
    grad->material->SetColor(grad->topColorName, top);
    grad->material->SetColor(grad->bottomColorName, bottom);
    grad->size = c.size;
    grad->transform().localRotation = c.rotation;
    grad->transform().localScale = c.scale;
    OffscreenTarget drawn(w, h), blended(w, h);
    ASSERT_TRUE(drawn.ok() && blended.ok());
    // Both targets start from the same dark grey, which the comparison below also uses to
    // recognise pixels that nothing was drawn on.
    drawn.graphics().Clear(Color::Hex(0x101010));
    blended.graphics().Clear(Color::Hex(0x101010));
    grad->Draw(drawn.graphics(), view);
    // The reference: the four corners with their colours, blended by the rasteriser.
    const Transform& t = grad->transform();
    Vec2 half = c.size * 0.5f;
    auto at = [&](float x, float y) { return view.WorldToScreen(t.TransformPoint({x, y})); };
    // The two triangles share a diagonal, but the colour changes only from top to bottom, so both
    // give the same value along it and the split leaves no mark in the reference.
    blended.graphics().DrawTriangles(nullptr,
                                     {{at(-half.x, half.y), top, {0, 0}},
                                      {at(half.x, half.y), top, {1, 0}},
                                      {at(half.x, -half.y), bottom, {1, 1}},
                                      {at(-half.x, -half.y), bottom, {0, 1}}},
                                     {0, 1, 2, 0, 2, 3});
    Texture a = drawn.ReadPixels(), b = blended.ReadPixels();
    int off = 0, covered = 0;
    // The outermost pixels are left out because the loop reads all four neighbours of each pixel.
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        // Edge pixels may go either way; compare where the reference and its neighbours agree.
        const uint8_t* q = b.at(x, y);
        bool inside = true;
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
          if (b.at(x + dx, y + dy)[0] == 0x10 && b.at(x + dx, y + dy)[1] == 0x10) inside = false;
        if (!inside || (q[0] == 0x10 && q[1] == 0x10 && q[2] == 0x10)) continue;
        ++covered;
        const uint8_t* p = a.at(x, y);
        // The inner loop stops at the first channel that differs by more than 3, so a pixel is
        // counted once at most.
        for (int k = 0; k < 3; ++k)
          if (std::abs(p[k] - q[k]) > 3) {
            ++off;
            break;
          }
      }
    // Without a minimum of compared pixels, a reference that drew nothing would pass with no
    // differences.
    EXPECT_GT(covered, 1000);
    EXPECT_EQ(off, 0);
  }
}

// --- Text

TEST_F(UiFixture, PlainTextKeepsMarkupLiterally) {
  Text* t = Box("name", nullptr, {0, 0}, {600, 100})->AddComponent<Text>();
  t->text = "<color=#ff0000ff>Ann</color>";
  t->color = Color(0, 0, 1, 0.5f);
  t->richText = false;
  auto runs = t->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "<color=#ff0000ff>Ann</color>");
  // The run's colour is opaque although the text's alpha is 0.5: transparency is not part of the
  // runs and is applied as the tint when the raster is drawn.
  EXPECT_EQ(runs[0].color, Color(0, 0, 1, 1));
  t->richText = true;
  std::string shown;
  // The pieces are joined before comparing, so the test does not depend on how many runs the
  // markup is split into.
  for (auto& r : t->Runs()) shown += r.text;
  EXPECT_EQ(shown, "Ann");
}

TEST_F(UiFixture, TextRastersAtCanvasScaleAndWrapsToItsRect) {
  SetScreen(540, 960);
  Text* t = Box("label", nullptr, {100, 100}, {600, 200})->AddComponent<Text>();
  t->text = "Hello";
  t->fontSize = 40;
  // Both numbers scale with the canvas: 40 units of font size become 20 pixels, and a wrap width
  // of 600 units becomes 300. Rastering at the final size is what allows one texel for each pixel
  // below.
  TextStyle s = t->StyleFor(canvas->scale(), 600);
  EXPECT_EQ(s.pixelSize, 20);
  EXPECT_EQ(s.wrapWidth, 300);
  t->color.a = 0.5f;
  FakeGraphics g(540, 960);
  canvas->DrawScreen(g);
  ASSERT_EQ(g.quads.size(), 1u);
  ASSERT_NE(g.quads[0].tex, nullptr);
  EXPECT_NEAR(g.quads[0].tint.a, 0.5f, 1e-6);
  EXPECT_NEAR(g.quads[0].size.x, float(g.quads[0].tex->width), 1e-3);  // one texel a pixel
  EXPECT_NEAR(g.quads[0].center.x, 200, 1e-3);                         // centred in its rect
}

// --- Controls

TEST_F(UiFixture, ToggleFlipsOnTapAndShowsItsMark) {
  GameObject* o = Box("audioToggle", nullptr, {100, 100}, {200, 200});
  o->AddComponent<Image>();
  Image* mark = Panel("check", o, {0, 0}, {200, 200});
  // The mark lies over the whole toggle and would otherwise be what the tap hits first.
  mark->raycastTarget = false;
  auto* t = o->AddComponent<Toggle>();
  t->graphic.reset(mark);
  std::vector<bool> seen;
  t->onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
  t->SetIsOn(false);
  EXPECT_FALSE(mark->enabled());
  Tap({150, 150});
  EXPECT_TRUE(t->isOn());
  EXPECT_TRUE(mark->enabled());
  t->SetIsOn(true);  // no change, no call
  EXPECT_TRUE(t->Press());
  // Three calls: the switch to off, the tap back to on, and Press turning it off again. The first
  // entry also shows that a new toggle starts out on, since setting an unchanged value makes no
  // call.
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

// A text field with its label and hint, which also records the texts passed to its two events, so
// tests can check how often each fired and not just the final text.
struct FieldFixture : UiFixture {
  InputField* field;
  Text* label;
  Text* hint;
  std::vector<std::string> changes, ends;
  FieldFixture() {
    GameObject* o = Box("roomNameField", nullptr, {100, 100}, {600, 120});
    o->AddComponent<Image>();
    label = Box("Text", o, {0, 0}, {600, 120})->AddComponent<Text>();
    hint = Box("Placeholder", o, {0, 0}, {600, 120})->AddComponent<Text>();
    hint->text = "Room code";
    field = o->AddComponent<InputField>();
    field->textComponent.reset(label);
    field->placeholder.reset(hint);
    field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ends.push_back(s); });
  }
};

TEST_F(FieldFixture, TypingNeedsFocusAndEndsOnReturn) {
  Type("12");
  EXPECT_EQ(field->text(), "");  // not focused yet
  Tap({200, 150});
  EXPECT_TRUE(field->isFocused());
  Type("<color=#ff0000>x");
  EXPECT_EQ(field->text(), "<color=#ff0000>x");
  EXPECT_FALSE(label->richText);  // typed text is shown as typed
  EXPECT_EQ(label->text, "<color=#ff0000>x");
  EXPECT_FALSE(hint->enabled());
  // All four events are handled in one frame and must keep their order: the x goes, y is added,
  // Return ends the edit, and z arrives too late.
  in.InjectKey(KeyCode::Backspace);
  in.InjectText("y");
  in.InjectKey(KeyCode::Return);
  in.InjectText("z");  // after return: no longer editing
  e.Frame(kFrame);
  EXPECT_EQ(field->text(), "<color=#ff0000>y");
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, (std::vector<std::string>{"<color=#ff0000>y"}));
  // One change for the typed string and one for the frame with Backspace and y: changes are
  // reported once for a frame's typing, not for each key.
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(FieldFixture, TapElsewhereEndsEditingOnce) {
  Tap({200, 150});
  Type("ab");
  Tap({900, 1500});
  EXPECT_FALSE(field->isFocused());
  // The second tap finds nothing being edited, so the end event must not fire again.
  Tap({900, 1500});
  EXPECT_EQ(ends, (std::vector<std::string>{"ab"}));
  EXPECT_EQ(EventSystem::current()->focus(), nullptr);
}

TEST_F(FieldFixture, LimitAndContentTypeFilterTypingAndScript) {
  struct Case {
    InputField::ContentType type;
    int limit;
    std::string typed, expected;
  };
  // The limit counts characters, not bytes: the accented letter takes two bytes, so three
  // characters keep four bytes. For whole numbers a minus survives only at the front, and refused
  // characters do not use up the limit: 9-87x65 drops the minus and the x, then stops at 9876.
  for (auto c : {Case{InputField::ContentType::Standard, 4, "123456", "1234"},
                 Case{InputField::ContentType::Standard, 3, "h\xC3\xA9llo", "h\xC3\xA9l"},
                 Case{InputField::ContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
                 Case{InputField::ContentType::IntegerNumber, 4, "9-87x65", "9876"},
                 Case{InputField::ContentType::IntegerNumber, 0, "abc", ""}}) {
    SCOPED_TRACE(c.typed);
    field->SetTextWithoutNotify("");
    field->contentType = c.type;
    field->characterLimit = c.limit;
    Tap({200, 150});
    Type(c.typed);
    EXPECT_EQ(field->text(), c.expected);
    Tap({900, 1500});
    // The typed part has filled both records, so the text is emptied silently and the records
    // cleared; what follows counts the script's events alone.
    field->SetTextWithoutNotify("");
    changes.clear();
    ends.clear();
    field->SetTextFromScript(c.typed);
    EXPECT_EQ(field->text(), c.expected);
    EXPECT_EQ(ends, (std::vector<std::string>{c.expected}));
    // When the filter leaves nothing, the text stays empty and no change is reported, yet the end
    // of the edit still is.
    EXPECT_EQ(changes.size(), c.expected.empty() ? 0u : 1u);
    field->SetTextWithoutNotify("");
  }
}

// The marks a focused field draws: quads of the focus colour (the bar) and of the text's colour
// (the caret), in screen pixels.
struct FieldMarks {
  std::vector<FakeGraphics::Quad> bars, carets;
};
// Sorts the untextured quads of one drawing by tint. This works only while the label's colour and
// the focus colour differ from each other and from other plain quads on the canvas.
FieldMarks DrawnMarks(Canvas& canvas, const InputField& field, const Text& label) {
  FakeGraphics g(Screen::width, Screen::height);
  canvas.DrawScreen(g);
  FieldMarks m;
  for (auto& q : g.quads) {
    if (q.tex) continue;  // text rasters and pictures
    if (q.tint == field.focusColor) m.bars.push_back(q);
    if (q.tint == label.color) m.carets.push_back(q);
  }
  return m;
}

TEST_F(FieldFixture, AFocusedFieldShowsItsBarAndABlinkingCaretAfterTheText) {
  label->color = Color::Hex(0x1b1b1b);
  label->alignment = TextAlign::Left;
  // With rounded corners the box itself is drawn as triangles, so it does not appear among the
  // quads, and the bar has corners to stay clear of.
  field->GetComponent<Image>()->cornerRadius = 24;
  FieldMarks idle = DrawnMarks(*canvas, *field, *label);
  EXPECT_TRUE(idle.bars.empty());
  EXPECT_TRUE(idle.carets.empty());

  Tap({200, 150});
  ASSERT_TRUE(field->caretShown());
  FieldMarks empty = DrawnMarks(*canvas, *field, *label);
  ASSERT_EQ(empty.bars.size(), 1u);
  ASSERT_EQ(empty.carets.size(), 1u);
  // The bar lies along the bottom of the box, between its rounded corners.
  EXPECT_NEAR(empty.bars[0].center.x, 400, 1e-3);
  // The box spans 100 to 700 across and ends at 220. Less a radius of 24 at each end, the bar is
  // 552 wide around the centre at 400.
  EXPECT_NEAR(empty.bars[0].size.x, 600 - 2 * 24, 1e-3);
  EXPECT_NEAR(empty.bars[0].center.y + empty.bars[0].size.y / 2, 220, 1e-3);
  // An empty field has its caret at the start of the line.
  EXPECT_NEAR(empty.carets[0].center.x, 100, 10);

  Type("1234");
  FieldMarks typed = DrawnMarks(*canvas, *field, *label);
  ASSERT_EQ(typed.carets.size(), 1u);
  const float textEnd = 100 + MeasureText(label->Runs(), label->StyleFor(canvas->scale(), 600)).x;
  EXPECT_GT(typed.carets[0].center.x - typed.carets[0].size.x / 2, textEnd - 1)
      << "the caret is after the text";
  EXPECT_LT(typed.carets[0].center.x, textEnd + 10);
  EXPECT_NEAR(typed.carets[0].center.y, 160, 1e-3);  // on the text's line

  // It blinks: half a second dark, half a second lit, and lit again at a keystroke.
  struct Step {
    int frames;
    const char* typed;
    bool lit;
  };
  // The frames count from the last keystroke: 31 are 0.52 seconds, dark; 61 are 1.02, lit; 92 are
  // 1.53, dark again. The extra frame keeps the checks off the exact half-second boundary. The
  // last step types while the caret is dark, so being lit proves that the keystroke restarts the
  // blink.
  for (Step step : {Step{31, "", false}, Step{30, "", true}, Step{31, "", false}, Step{0, "5", true}}) {
    SCOPED_TRACE(step.frames);
    for (int i = 0; i < step.frames; ++i) e.Frame(kFrame);
    if (*step.typed) Type(step.typed);
    EXPECT_EQ(field->caretShown(), step.lit);
    EXPECT_EQ(DrawnMarks(*canvas, *field, *label).carets.size(), step.lit ? 1u : 0u);
    EXPECT_EQ(DrawnMarks(*canvas, *field, *label).bars.size(), 1u);
  }

  Tap({900, 1500});
  FieldMarks after = DrawnMarks(*canvas, *field, *label);
  EXPECT_TRUE(after.bars.empty());
  EXPECT_TRUE(after.carets.empty());
  EXPECT_FALSE(field->caretShown());
}

TEST_F(FieldFixture, TypingPastTheLimitSaysTheLimitUnderTheField) {
  struct Case {
    InputField::ContentType type;
    int limit;
    const char* said;
  };
  // A limit of 1 takes the singular, whole-number fields speak of digits, and 0 means no limit and
  // so no text.
  for (auto c : {Case{InputField::ContentType::Standard, 16, "At most 16 letters"},
                 Case{InputField::ContentType::Standard, 1, "At most 1 letter"},
                 Case{InputField::ContentType::IntegerNumber, 4, "At most 4 digits"},
                 Case{InputField::ContentType::Standard, 0, ""}}) {
    SCOPED_TRACE(c.said);
    field->contentType = c.type;
    field->characterLimit = c.limit;
    EXPECT_EQ(field->LimitText(), c.said);
  }

  field->contentType = InputField::ContentType::Standard;
  field->characterLimit = 4;
  GameObject* note = field->limitNote();
  ASSERT_NE(note, nullptr);
  auto shown = [&] { return note->activeInHierarchy(); };
  Tap({200, 150});
  Type("abcd");
  EXPECT_FALSE(shown()) << "reaching the limit refuses nothing";
  Type("ef");
  EXPECT_EQ(field->text(), "abcd");
  ASSERT_TRUE(shown());
  EXPECT_EQ(note->GetComponent<Text>()->text, "At most 4 letters");
  // Under the field, as wide as it.
  RectF box = field->GetComponent<RectTransform>()->ScreenRect();
  RectF under = note->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GE(under.y, box.y + box.h);
  EXPECT_NEAR(under.w, box.w, 1e-3);
  // Backspace leaves abc, so the note goes. In the next text the d fits and the X is refused,
  // which brings the note back within the same frame's typing.
  in.InjectKey(KeyCode::Backspace);
  e.Frame(kFrame);
  EXPECT_FALSE(shown()) << "room for a letter again";
  Type("dX");
  EXPECT_EQ(field->text(), "abcd");
  EXPECT_TRUE(shown());
  Tap({900, 1500});
  EXPECT_FALSE(shown()) << "editing ended";
  // The script's typing is cut without a word: its edit ends at once.
  field->SetTextFromScript("123456");
  EXPECT_EQ(field->text(), "1234");
  EXPECT_FALSE(shown());
}

TEST_F(UiFixture, DropdownPicksFromItsListAndClamps) {
  GameObject* o = Box("dropDown", nullptr, {100, 100}, {400, 120});
  o->AddComponent<Image>();
  Text* caption = Box("Label", o, {0, 0}, {400, 120})->AddComponent<Text>();
  auto* d = o->AddComponent<Dropdown>();
  d->captionText.reset(caption);
  d->AddOptions({"3 Players", "4 Players", "5 Players"});
  std::vector<int> seen;
  d->onValueChanged.AddListener([&](int v) { seen.push_back(v); });
  d->RefreshShownValue();
  EXPECT_EQ(caption->text, "3 Players");

  Tap({200, 150});
  ASSERT_TRUE(d->IsExpanded());
  // Items are numbered from 0, so this is the second option, 4 Players.
  GameObject* item = d->list()->FindChild("Item 1");
  ASSERT_NE(item, nullptr);
  RectF r = item->GetComponent<RectTransform>()->ScreenRect();
  // ScreenRect gives pixels while Tap takes canvas units, so the item's centre is converted back
  // first.
  Vec2 at = canvas->ScreenToCanvas({r.x + r.w / 2, r.y + r.h / 2});
  Tap(at);
  EXPECT_EQ(d->value(), 1);
  EXPECT_EQ(caption->text, "4 Players");
  EXPECT_FALSE(d->IsExpanded());
  // Closing ends the expanded state at once, but the list object is looked for only after one more
  // frame.
  e.Frame(kFrame);
  EXPECT_EQ(e.Find("Dropdown List"), nullptr);

  // A tap beside the open list closes it and changes nothing.
  Tap({200, 150});
  ASSERT_TRUE(d->IsExpanded());
  // The point lies right of the control, which spans 100 to 500, so it hits neither the control
  // nor an item.
  Tap({1000, 100});
  EXPECT_FALSE(d->IsExpanded());
  EXPECT_EQ(d->value(), 1);

  d->SetValue(1);  // same: no call
  d->SetValue(7);  // out of range: the last option
  EXPECT_EQ(d->value(), 2);
  d->SetValue(-3);
  EXPECT_EQ(d->value(), 0);
  // The 1 comes from the tapped item, 2 and 0 from the clamped values. Closing the list beside it
  // and setting the same value add nothing.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  d->ClearOptions();
  EXPECT_EQ(caption->text, "");
}

}  // namespace
