/*
 * Runs the shell's scene components in an engine of their own, steps it frame by frame and checks
 * what they leave on the camera, pictures, cards, log or phone requests. A test builds its
 * objects, sets their public fields and then calls Frames, since colours, scales and camera sizes
 * are expected only once a frame has run. The window size is static state that outlives a test, so
 * the fixture saves and restores it. Animation checks are placed on both sides of the moment a
 * move should end, to catch an early finish as well as a missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "match/OfflineGameManager.h"
#include "platform/anim/AnimSystem.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/phone/PhoneServices.h"
#include "platform/render/Camera.h"
#include "platform/render/GradientSprite.h"
#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "shell/BoardFitHandler.h"
#include "shell/BackgroundColorHandler.h"
#include "shell/CurtainAnimator.h"
#include "shell/GameOverAnimator.h"
#include "shell/LevelManager.h"
#include "shell/ScreenManager.h"

using namespace eng;

namespace {

// Frame counts below turn into time through this step: 10 frames are about 0.17 s, 18 are 0.3 s
// and 62 are about 1.03 s.
constexpr float kFrame = 1.f / 60.f;

// A board scene's camera at a chosen window size; the window size is put back afterwards.
struct PresentationTest : ::testing::Test {
  Engine e;
  Camera* cam = nullptr;
  // Read while the fixture is constructed, before a test body can call Window, so TearDown
  // restores the size from before the test.
  int savedW = Screen::width, savedH = Screen::height;

  void SetUp() override {
    e.MakeCurrent();
    cam = e.CreateObject("Main Camera")->AddComponent<Camera>();
  }
  void TearDown() override {
    Screen::width = savedW;
    Screen::height = savedH;
  }
  // Sets only the shared size. The tests see its effect after a later frame, so call this first
  // and Frames next.
  void Window(int w, int h) {
    Screen::width = w;
    Screen::height = h;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
};

// ---- BackgroundColorHandler ----

struct Background {
  GradientSprite* picture;
  kel::BackgroundColorHandler* handler;
};

// Gives the background colours that tell the cases apart: each city has its own red level, the
// fallback colorA is pure green and colorB pure blue, so a wrong choice shows as a wrong value.
// The fields are set between BeginBuild and EndBuild so that they are in place before the
// components start. The material may be null; the picture is then expected to have one after the
// first frame.
Background MakeBackground(Engine& e, std::shared_ptr<Material> material) {
  e.BeginBuild();
  auto* o = e.CreateObject("Background");
  auto* g = o->AddComponent<GradientSprite>();
  g->material = std::move(material);
  // The picture finds its two colours in the material under these names, so they must be the names
  // the handler writes.
  g->topColorName = kel::BackgroundColorHandler::COLOR_A;
  g->bottomColorName = kel::BackgroundColorHandler::COLOR_B;
  auto* h = o->AddComponent<kel::BackgroundColorHandler>();
  h->colorADelhi = Color::Hex(0x100000);
  h->colorADubai = Color::Hex(0x200000);
  h->colorALondon = Color::Hex(0x300000);
  h->colorAThailand = Color::Hex(0x400000);
  h->colorASydney = Color::Hex(0x500000);
  h->colorANewyork = Color::Hex(0x600000);
  h->colorA = Color::Hex(0x00ff00);
  h->colorB = Color::Hex(0x0000ff);
  e.EndBuild();
  return {g, h};
}

TEST_F(PresentationTest, BackgroundTakesTheCitysColoursThroughTheSharedMaterial) {
  struct Case {
    int city;
    unsigned colorA;
  };
  // The last case, 7, is none of the cities above it and must fall back to the default colorA.
  const Case cases[] = {{kel::DELHI, 0x100000},
                        {kel::DUBAI, 0x200000},
                        {kel::LONDON, 0x300000},
                        {kel::THAILAND, 0x400000},
                        {kel::SYDNEY, 0x500000},
                        {kel::NEWYORK, 0x600000},
                        {7, 0x00ff00}};
  // One settings object serves the whole loop. Its city must be set before the frame that starts
  // each new background.
  auto* level = e.CreateObject("LevelManager")->AddComponent<kel::LevelManager>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    level->city = static_cast<kel::City>(c.city);
    // A fresh material per case keeps the backgrounds of earlier cases, which are still in the
    // engine, from sharing colours with this one.
    auto material = std::make_shared<Material>("board background");
    // Another picture drawing with the same material: it must change along with the background.
    auto* other = e.CreateObject("Shadow")->AddComponent<GradientSprite>();
    other->material = material;
    other->topColorName = kel::BackgroundColorHandler::COLOR_A;
    other->bottomColorName = kel::BackgroundColorHandler::COLOR_B;
    Background bg = MakeBackground(e, material);
    EXPECT_NE(bg.picture->topColor(), Color::Hex(c.colorA)) << "coloured before its scene started";
    Frames(1);
    EXPECT_EQ(bg.picture->topColor(), Color::Hex(c.colorA));
    EXPECT_EQ(bg.picture->bottomColor(), Color::Hex(0x0000ff));
    EXPECT_EQ(other->topColor(), Color::Hex(c.colorA));
    EXPECT_EQ(other->bottomColor(), Color::Hex(0x0000ff));
  }
}

TEST_F(PresentationTest, BackgroundWithoutASettingsObjectUsesTheDefaultColour) {
  // A settings object left over from elsewhere would choose a city and hide the fallback tested
  // here.
  ASSERT_EQ(kel::LevelManager::instance, nullptr);
  Background bg = MakeBackground(e, nullptr);
  Frames(1);
  ASSERT_NE(bg.picture->material, nullptr);
  EXPECT_EQ(bg.picture->topColor(), Color::Hex(0x00ff00));
  EXPECT_EQ(bg.picture->bottomColor(), Color::Hex(0x0000ff));
}

TEST_F(PresentationTest, BackgroundIsScaledForTheScreensShape) {
  struct Case {
    int w, h;
    Vec3 scale;
  };
  // The shape is width over height, and a value on a boundary belongs to the upper range: 450/1000
  // is 0.45 and takes 10 by 20, while 540/1080 is exactly 0.5 and takes 9 by 18. The scale is 12
  // by 16 at 0.75 and still so at 1920/1080, about 1.78.
  const Case cases[] = {{450, 1000, {10, 20, 1}},  // below 0.5
                        {540, 1080, {9, 18, 1}},   // exactly 0.5
                        {540, 960, {10, 16, 1}},   // 0.5625
                        {720, 960, {12, 16, 1}},   // exactly 0.75
                        {1920, 1080, {12, 16, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Window(c.w, c.h);
    Background bg = MakeBackground(e, std::make_shared<Material>());
    Frames(1);
    EXPECT_EQ(bg.picture->transform().localScale, c.scale);
  }
}

// ---- AspectRationHandler ----

TEST_F(PresentationTest, CameraSizeFitsTheBoardAndTheAspectIsLogged) {
  struct Case {
    int w, h;
    float size;
    const char* logged;
  };
  // Half the visible width is the size times the aspect: 540x1080 gives 5.6 * 0.5 = 2.8, and
  // 480x1000 gives 6 * 0.48 = 2.88. Where the expected size is kBoardHalfWidth over the aspect,
  // that product is just the board's half width. The logged aspect has at most six significant
  // digits, hence 1.77778.
  const Case cases[] = {
      {540, 960, 5.f, "Aspect:0.5625"},
      {1080, 1080, 5.f, "Aspect:1"},
      {1920, 1080, 5.f, "Aspect:1.77778"},
      {540, 1080, 5.6f, "Aspect:0.5"},
      {480, 1000, 6.f, "Aspect:0.48"},
      {450, 1000, kel::AspectRationHandler::kBoardHalfWidth / 0.45f, "Aspect:0.45"},
      // A narrow desktop window: grown so the board's width fits.
      {300, 1000, kel::AspectRationHandler::kBoardHalfWidth / 0.3f, "Aspect:0.3"},
      {520, 1000, kel::AspectRationHandler::kBoardHalfWidth / 0.52f, "Aspect:0.52"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Window(c.w, c.h);
    // No case expects this size, so a handler that does nothing fails the check.
    cam->orthographicSize = 1;
    auto* handler = e.CreateObject("Aspect");
    handler->AddComponent<kel::AspectRationHandler>();
    // Empties the log so that the count below covers this case's frame alone.
    Log::TakeRecent();
    Frames(1);
    EXPECT_NEAR(cam->orthographicSize, c.size, 1e-5f);
    // The board's frame is in view across the width.
    EXPECT_GE(cam->orthographicSize * cam->aspect(), kel::AspectRationHandler::kBoardHalfWidth - 1e-5f);
    auto lines = Log::TakeRecent();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.logged)), 1);
    // A handler left alive would also answer the next window's change of shape and log the same
    // aspect, breaking the count of exactly one.
    e.Destroy(handler);  // the next case's window is its own scene's
    Frames(1);
  }
}

TEST_F(PresentationTest, AspectHandlerFitsWhenItsSceneStartsAndWhenTheWindowChangesShape) {
  Window(540, 960);
  e.CreateObject("Aspect")->AddComponent<kel::AspectRationHandler>();
  Frames(1);
  ASSERT_FLOAT_EQ(cam->orthographicSize, 5.f);
  // A size someone else set stands while the window keeps its size.
  cam->orthographicSize = 3;
  Frames(5);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 3.f);
  Log::TakeRecent();
  Window(300, 1000);
  Frames(5);
  EXPECT_NEAR(cam->orthographicSize, kel::AspectRationHandler::kBoardHalfWidth / 0.3f, 1e-5f);
  auto lines = Log::TakeRecent();
  // Five frames ran but one line is expected: the handler refits when the shape changes, not on
  // every frame.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Aspect:0.3")), 1);
}

// ---- GameOverAnimator ----

struct Cards {
  kel::GameOverAnimator* winner;
  kel::GameOverAnimator* loser;
  GameObject* tag;
};

// Places the cards 3 units to either side of the centre, with targets 2 above and 2 below it. Each
// card has its own mark, switched off at first, so a mark shown for the loser can be told from the
// winner's.
Cards MakeCards(Engine& e) {
  auto make = [&](const char* name, Vec3 at) {
    auto* card = e.CreateObject(name);
    card->transform.localPosition = at;
    auto* a = card->AddComponent<kel::GameOverAnimator>();
    a->winPosition = {0, 2, 0};
    a->looserPosition = {0, -2, 0};
    return a;
  };
  Cards c{make("leftAvatar", {-3, 0, 0}), make("rightAvatar", {3, 0, 0}), e.CreateObject("winnerTag")};
  c.winner->winnerTag = c.tag;
  c.loser->winnerTag = e.CreateObject("loserTag");
  c.loser->winnerTag->SetActive(false);
  c.tag->SetActive(false);
  return c;
}

TEST_F(PresentationTest, WinnerCardReachesItsSpotThenShowsTheMarkAndStops) {
  Cards c = MakeCards(e);
  Frames(1);
  c.winner->AnimateWinner();
  c.loser->AnimateLooser();
  // About 0.17 s in, the card must be under way but not there: above 0.5, short of 2, and its mark
  // still hidden.
  Frames(10);
  Vec3 mid = c.winner->CardPosition();
  EXPECT_GT(mid.y, 0.5f);
  EXPECT_LT(mid.y, 2.f);
  EXPECT_FALSE(c.tag->activeSelf());
  Frames(52);  // past the first second
  EXPECT_NEAR(Vec3::Distance(c.winner->CardPosition(), {0, 2, 0}), 0, 1e-5f);
  EXPECT_TRUE(c.tag->activeSelf());
  EXPECT_FALSE(c.winner->animateWinner);
  // The winner stays put once done; the loser's card is held on its own spot.
  c.winner->transform().localPosition = {1, 1, 0};
  c.loser->transform().localPosition = {1, 1, 0};
  // One frame tells the two apart: animateWinner is already false, so the winner stays at (1, 1),
  // while animateLooser is still true and the loser returns to (0, -2).
  Frames(1);
  EXPECT_EQ(c.winner->CardPosition(), Vec3(1, 1, 0));
  EXPECT_EQ(c.loser->CardPosition(), Vec3(0, -2, 0));
  EXPECT_TRUE(c.loser->animateLooser);
  EXPECT_FALSE(c.loser->winnerTag->activeSelf());
}

TEST_F(PresentationTest, CardOnTheCanvasMovesItsCentreToTheCanvasSpot) {
  Window(540, 960);  // the canvas at half scale
  auto* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  auto* panel = e.CreateObject("gameOverPanel", canvas);
  panel->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 100}, {900, 1200});
  auto* card = e.CreateObject("leftAvatar", panel);
  auto* rect = card->AddComponent<RectTransform>();
  rect->Place({0, 0}, {150, 200}, {300, 400});
  // The corner pivot gives the test its point: if it were kept, the centre of the 300 by 400 card
  // would end 150 and 200 canvas units away from the spot.
  rect->pivot = {0, 0};
  auto* anim = card->AddComponent<kel::GameOverAnimator>();
  anim->winPosition = {540, 700, 0};
  Frames(1);
  anim->AnimateWinner();
  // The pivot must change inside AnimateWinner itself, as no frame has run since the call.
  EXPECT_EQ(rect->pivot, Vec2(0.5f, 0.5f));
  Frames(62);
  EXPECT_NEAR(rect->CanvasPosition().x, 540, 0.01f);
  EXPECT_NEAR(rect->CanvasPosition().y, 700, 0.01f);
  // At half scale the canvas spot (540, 700) is pixel (270, 350).
  RectF r = rect->ScreenRect();  // screen pixels: the card's centre is on the spot
  EXPECT_NEAR(r.x + r.w / 2, 270, 0.01f);
  EXPECT_NEAR(r.y + r.h / 2, 350, 0.01f);
}

// ---- CurtainAnimator ----

TEST_F(PresentationTest, ClosedCurtainCallsTheMatchBackOnce) {
  e.AddSubsystem<AnimSystem>();
  // The buttons, states and listener are all wired before EndBuild, so the components start with
  // them in place.
  e.BeginBuild();
  auto* match = e.CreateObject("OfflineGameManager")->AddComponent<kel::OfflineGameManager>();
  auto* home = e.CreateObject("home");
  auto* share = e.CreateObject("share");
  home->SetActive(false);
  share->SetActive(false);
  match->home = home;
  match->share = share;
  auto* curtainObj = e.CreateObject("curtain");
  auto* anim = curtainObj->AddComponent<Animator>();
  anim->AddState({.name = "close",
                  .trigger = "close",
                  .tweens = {{.kind = TweenKind::ScaleTo, .duration = 0.3f, .value = {1, 1, 1}}}});
  anim->AddState({.name = "open",
                  .trigger = "open",
                  .tweens = {{.kind = TweenKind::ScaleTo, .duration = 0.3f, .value = {1, 0, 1}}}});
  std::vector<std::string> ended;
  // Set before the CurtainAnimator is added, so that component meets a listener already in place
  // and has to keep it working.
  anim->onAnimationEnd = [&ended](const std::string& s) { ended.push_back(s); };
  curtainObj->AddComponent<kel::CurtainAnimator>()->offlinemanager = match;
  e.EndBuild();
  Frames(1);

  // The opening tween lasts 0.3 s, or 18 frames, so 30 frames carry it past its end and a callback
  // on the wrong state would show.
  anim->SetTrigger("open");
  Frames(30);
  EXPECT_FALSE(home->activeSelf()) << "only the closing animation calls back";
  anim->SetTrigger("close");
  // Ten frames fall inside the 18 of the closing tween; the 20 after them make 30, well past its
  // end.
  Frames(10);
  EXPECT_FALSE(home->activeSelf()) << "called back before the curtain had closed";
  Frames(20);
  EXPECT_TRUE(home->activeSelf());
  EXPECT_TRUE(share->activeSelf());
  // Once: hidden again, nothing brings the buttons back while the curtain stays closed.
  home->SetActive(false);
  Frames(60);
  EXPECT_FALSE(home->activeSelf());
  // The listener that was there before still hears every end.
  EXPECT_EQ(ended, (std::vector<std::string>{"open", "close"}));
}

// ---- ScreenManager ----

TEST_F(PresentationTest, ScreenStaysAwakeOnlyWhileTheObjectIsOn) {
  Phone::Install(nullptr);
  auto* o = e.CreateObject("ScreenManager");
  o->AddComponent<kel::ScreenManager>();
  Frames(1);
  // The expected trail is "1" from the start, "0" when switched off, "1" when switched on again
  // and "0" when destroyed while on. No frame runs between the last two steps, so the second "1"
  // must not depend on one.
  o->SetActive(false);
  Frames(1);
  o->SetActive(true);
  e.Destroy(o);
  Frames(1);
  std::vector<std::string> asked;
  // Requests of other kinds are passed over; the order of the keep_awake ones is kept because the
  // check compares the whole sequence.
  for (const PhoneRequest& r : Phone::Get().TakeRequests())
    if (r.kind == "keep_awake") asked.push_back(r.text);
  EXPECT_EQ(asked, (std::vector<std::string>{"1", "0", "1", "0"}));
  Phone::Install(nullptr);
}

}  // namespace
