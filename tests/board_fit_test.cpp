// The match screen on windows of every shape from the tallest phones to 4:3: the board with its
// pockets, both sliders and the players' corners all on screen, none over another.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/engine/Engine.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

constexpr float kFrame = 1 / 60.f;

struct Shape {
  const char* name;
  int w, h;
};

// Portrait phones from 9:21 to 9:16, a narrower desktop window, 3:4, 4:3 and a wide window that
// shows the board letterboxed.
const Shape kShapes[] = {{"9:21", 450, 1050},     {"9:19.5", 450, 975}, {"450x960", 450, 960},
                         {"360x1000", 360, 1000}, {"9:16", 540, 960},   {"3:4", 720, 960},
                         {"4:3", 1280, 960},      {"16:9", 1920, 1080}};

bool Overlap(const eng::RectF& a, const eng::RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Inside(const eng::RectF& r, int w, int h) {
  const float slack = 0.5f;  // rounding of the pixel grid
  return r.x >= -slack && r.y >= -slack && r.x + r.w <= w + slack && r.y + r.h <= h + slack;
}
void CollectSprites(const eng::GameObject* o, std::vector<eng::SpriteRenderer*>& out) {
  if (!o->activeSelf()) return;
  for (auto* sr : o->GetComponents<eng::SpriteRenderer>()) out.push_back(sr);
  for (auto* ch : o->children()) CollectSprites(ch, out);
}
std::string Describe(const eng::RectF& r) {
  return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.w) + " x " +
         std::to_string(r.h) + "]";
}

class BoardFitTest : public kel::testing::HeadlessGame {
 protected:
  int savedW = eng::Screen::width, savedH = eng::Screen::height;
  void TearDown() override {
    HeadlessGame::TearDown();
    eng::Screen::width = savedW;
    eng::Screen::height = savedH;
  }

  void Open(int w, int h) {
    kel::Options o = Headless(3, "CarromOffline");
    o.width = w;
    o.height = h;
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    game->Frame(kFrame);
  }
  // The window takes another size under the running match, as a dragged or turned window does.
  void Resize(int w, int h) {
    eng::Screen::width = w;
    eng::Screen::height = h;
    for (int i = 0; i < 3; ++i) game->Frame(kFrame);
  }

  // A world rectangle centred on `c`, on screen.
  eng::RectF OnScreen(eng::Vec2 c, eng::Vec2 half) const {
    eng::Vec2 a = game->WorldToScreen(c - half), b = game->WorldToScreen(c + half);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
  eng::RectF SpriteRect(const eng::SpriteRenderer& sr) const {
    return OnScreen(sr.transform().position().xy(), sr.worldSize() * 0.5f);
  }

  // Everything the player must see whole: the board picture, the four pockets, both sliders'
  // tracks and handles; and the corners' pictures and labels on the canvas (the notices and
  // dialogs that open over the board are shut at the start of a match).
  void ExpectEverythingFits(const Shape& s) {
    eng::Engine& e = game->engine();
    auto* board = e.Find("board");
    ASSERT_NE(board, nullptr);
    const eng::RectF boardRect = SpriteRect(*board->GetComponent<eng::SpriteRenderer>());
    EXPECT_TRUE(Inside(boardRect, s.w, s.h)) << "board " << Describe(boardRect);
    for (int i = 0; i < 4; ++i) {
      auto* pocket = e.Find("Pocket (" + std::to_string(i) + ")");
      ASSERT_NE(pocket, nullptr);
      const float r = kel::board::kPocketRadius;
      eng::RectF p = OnScreen(pocket->transform.position().xy(), {r, r});
      EXPECT_TRUE(Inside(p, s.w, s.h)) << "pocket " << i << " " << Describe(p);
    }
    std::vector<eng::RectF> sliders;
    for (const char* pad : {"movementPadBottom", "movementPadTop"}) {
      auto* o = e.Find(pad);
      ASSERT_NE(o, nullptr) << pad;
      std::vector<eng::SpriteRenderer*> parts;
      CollectSprites(o, parts);
      ASSERT_FALSE(parts.empty()) << pad;
      for (auto* sr : parts) {
        eng::RectF r = SpriteRect(*sr);
        EXPECT_TRUE(Inside(r, s.w, s.h)) << pad << " " << sr->gameObject()->name << " " << Describe(r);
        EXPECT_FALSE(Overlap(r, boardRect)) << pad << " " << sr->gameObject()->name << " on the board";
        sliders.push_back(r);
      }
    }
    int corners = 0;
    for (auto* g : e.FindObjectsOfType<eng::Graphic>()) {
      eng::GameObject* o = g->gameObject();
      if (!eng::CanvasOf(o) || o->GetComponent<eng::Canvas>()) continue;
      ++corners;
      const eng::RectF r = eng::RectTransform::GeometryOf(o).ScreenBounds();
      EXPECT_TRUE(Inside(r, s.w, s.h)) << o->name << " " << Describe(r);
      EXPECT_FALSE(Overlap(r, boardRect))
          << o->name << " " << Describe(r) << " on the board " << Describe(boardRect);
      for (const auto& slider : sliders)
        EXPECT_FALSE(Overlap(r, slider))
            << o->name << " " << Describe(r) << " on a slider " << Describe(slider);
    }
    EXPECT_GE(corners, 20) << "the players' corners were not found";
  }
};

TEST_F(BoardFitTest, TheMatchOpensWholeOnEveryShape) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(Open(s.w, s.h));
    ExpectEverythingFits(s);
  }
}

// The quit dialog dims the whole window, the bands beyond the canvas's 9:16 included: above and
// below it on a tall window, beside it on a wide one.
TEST_F(BoardFitTest, TheQuitDialogDimsTheWholeWindow) {
  struct Band {
    Shape shape;
    int x, y;  // a pixel beyond the canvas
  };
  for (const Band& b : {Band{{"9:21", 450, 1050}, 225, 6}, Band{{"16:9", 1920, 1080}, 8, 540}}) {
    SCOPED_TRACE(b.shape.name);
    ASSERT_NO_FATAL_FAILURE(Open(b.shape.w, b.shape.h));
    auto brightness = [&] {
      eng::OffscreenTarget target(b.shape.w, b.shape.h);
      EXPECT_TRUE(target.ok()) << target.error();
      game->Render(target.graphics());
      const eng::Texture frame = target.ReadPixels();
      const uint8_t* p = frame.at(b.x, b.y);
      return int(p[0]) + p[1] + p[2];
    };
    const int before = brightness();
    game->Back();
    for (int i = 0; i < 40; ++i) game->Frame(kFrame);  // past the dialog's fade
    ASSERT_TRUE(game->engine().FindNamed("OfflineGameManager.quitPanel", true)->activeInHierarchy());
    const int after = brightness();
    EXPECT_LT(after * 10, before * 7) << "before " << before << ", under the dialog " << after;
  }
}

TEST_F(BoardFitTest, TheMatchStaysWholeWhenTheWindowChangesShape) {
  ASSERT_NO_FATAL_FAILURE(Open(540, 960));
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    Resize(s.w, s.h);
    ExpectEverythingFits(s);
  }
}

}  // namespace
