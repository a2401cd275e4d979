/*
 * Checks the easing curves, the Animator's triggers, bools and default state, free tweens, and the
 * closing fade of a panel that is already switched off. Time moves only through Engine::Frame with
 * a fixed step of 1/60 s, so durations are checked as frame counts and values can be compared
 * exactly. The first frame after a trigger or a bool change starts the state and shows its first
 * value; progress begins with the frame after it. CloseWorld adds a canvas that is drawn into a
 * probe, which tells what is still on screen apart from what is active.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/AnimSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/CloseTween.h"
#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.f / 60.f;

// Input outside 0 to 1 is held at the ends. The end must be exactly 1, so that a finished tween
// rests on its target; the start may be off by a rounding error.
TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                    Ease::InOutCubic, Ease::InBack, Ease::OutBack}) {
    SCOPED_TRACE(int(ease));
    EXPECT_NEAR(Evaluate(ease, 0), 0, 1e-6);
    EXPECT_EQ(Evaluate(ease, 1), 1.f);
    EXPECT_EQ(Evaluate(ease, 2), 1.f);
    EXPECT_NEAR(Evaluate(ease, -1), 0, 1e-6);
  }
  // The overshoot lies between the ends, so the curve is sampled at 101 points to find its highest
  // value.
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, Evaluate(Ease::OutBack, i / 100.f));
  EXPECT_GT(peak, 1.05f);  // a pop overshoots
}

struct AnimFixture : ::testing::Test {
  Engine e;
  // Declared after the engine because its initialiser uses it; members are built in the order they
  // are declared.
  AnimSystem& anim = e.AddSubsystem<AnimSystem>();
  GameObject* panel;
  Animator* animator;
  std::vector<std::string> ended;
  AnimFixture() {
    e.MakeCurrent();
    panel = e.CreateObject("panel");
    panel->AddComponent<RectTransform>();
    animator = panel->AddComponent<Animator>();
    // Collects the names in the order in which states end, so a test sees missing, repeated and
    // misplaced reports alike.
    animator->onAnimationEnd = [this](const std::string& s) { ended.push_back(s); };
  }
  // The count includes the frame in which the animator stops. A state that never ends gives -1 and
  // not an endless loop.
  int FramesUntilIdle(int max = 600) {
    for (int i = 1; i <= max; ++i) {
      e.Frame(kFrame);
      if (!animator->IsPlaying()) return i;
    }
    return -1;
  }
};

TEST_F(AnimFixture, TriggerPopsInToExactlyOneAndReportsTheEndOnce) {
  animator->AddState(
      {.name = "Open", .trigger = "open", .tweens = {{.kind = TweenKind::PopIn, .duration = 0.25f}}});
  animator->SetTrigger("open");
  e.Frame(kFrame);  // the state starts at scale 0
  EXPECT_EQ(animator->currentState(), "Open");
  EXPECT_EQ(panel->transform.localScale.x, 0.f);
  float peak = 0;
  int frames = 0;
  while (animator->IsPlaying() && frames < 100) {
    e.Frame(kFrame);
    ++frames;
    peak = std::max(peak, panel->transform.localScale.x);
    // While the state still plays, no end may have been reported; the report belongs to the frame
    // that finishes it.
    if (animator->IsPlaying()) {
      EXPECT_TRUE(ended.empty());
    }
  }
  EXPECT_EQ(frames, 15);  // 0.25 s at 60 frames a second
  EXPECT_GT(peak, 1.0f);
  EXPECT_EQ(panel->transform.localScale.x, 1.f);
  EXPECT_EQ(panel->transform.localScale.y, 1.f);
  // Half a second more, to catch a second report or a scale that drifts from 1 after the end.
  for (int i = 0; i < 30; ++i) e.Frame(kFrame);
  EXPECT_EQ(ended, (std::vector<std::string>{"Open"}));
  EXPECT_EQ(panel->transform.localScale.x, 1.f);
}

TEST_F(AnimFixture, BoolFlipMidTweenReversesWithoutAJump) {
  auto* group = panel->AddComponent<CanvasGroup>();
  animator->AddState({.name = "Show",
                      .boolName = "shown",
                      .boolValue = true,
                      .tweens = {{.kind = TweenKind::FadeIn, .duration = 0.3f}}});
  animator->AddState({.name = "Hide",
                      .boolName = "shown",
                      .boolValue = false,
                      .tweens = {{.kind = TweenKind::FadeOut, .duration = 0.3f}}});
  animator->SetBool("shown", true);
  e.Frame(kFrame);
  EXPECT_EQ(group->alpha, 0.f);
  for (int i = 0; i < 6; ++i) e.Frame(kFrame);
  float atFlip = group->alpha;
  // The fade lasts 18 frames, so six of them reach 6/18, about 0.33.
  EXPECT_NEAR(atFlip, 6 * kFrame / 0.3f, 1e-4);
  animator->SetBool("shown", false);
  // The bool reads back at once, though the state changes only in the next frame.
  EXPECT_FALSE(animator->GetBool("shown"));
  float last = atFlip;
  int frames = 0;
  while (animator->IsPlaying() && frames < 100) {
    e.Frame(kFrame);
    ++frames;
    EXPECT_LE(group->alpha, last + 1e-6f);
    // One frame of a 0.3 s fade is 1/18, about 0.056. Starting the fade-out from full alpha would
    // break the check above, and dropping straight to zero would break this one.
    EXPECT_LE(last - group->alpha, 1.f / 18 + 1e-4f);  // no step larger than the fade's own
    last = group->alpha;
  }
  EXPECT_EQ(group->alpha, 0.f);
  // Six frames undo the six that were shown, and one more starts the state. A full fade-out would
  // take 18.
  EXPECT_NEAR(frames, 7, 1);  // back over the share it had covered
  // The cut-short fade-in never reported an end.
  EXPECT_EQ(ended, (std::vector<std::string>{"Hide"}));
}

TEST_F(AnimFixture, CurtainActivatesClosesAndCallsBackOnce) {
  // The trigger has to work on an object that is off, because the state is marked to switch it on.
  panel->SetActive(false);
  auto* rt = panel->GetComponent<RectTransform>();
  rt->anchoredPosition = {0, 0};
  animator->AddState({.name = "Close",
                      .trigger = "close",
                      .tweens = {{.kind = TweenKind::SlideIn, .duration = 0.2f, .value = {0, -1920, 0}},
                                 {.kind = TweenKind::FadeIn, .duration = 0.2f, .delay = 0.1f}},
                      .activateOnStart = true});
  animator->AddState({.name = "Open",
                      .trigger = "open",
                      .tweens = {{.kind = TweenKind::SlideOut, .duration = 0.2f, .value = {0, -1920, 0}}},
                      .deactivateOnEnd = true});
  panel->AddComponent<CanvasGroup>();
  animator->SetTrigger("close");
  e.Frame(kFrame);
  EXPECT_TRUE(panel->activeSelf());
  // A slide-in starts at the resting place plus the given offset and ends at rest, so 0 - 1920 is
  // the first position.
  EXPECT_EQ(rt->anchoredPosition, Vec2(0, -1920));
  EXPECT_EQ(panel->GetComponent<CanvasGroup>()->alpha, 0.f);  // delayed, but shown from its start
  int frames = FramesUntilIdle();
  // The fade waits 0.1 s and runs 0.2 s, so the state ends after 0.3 s or 18 frames, although the
  // slide is done after 12.
  EXPECT_EQ(frames, 18);  // the delayed fade is the last to end
  EXPECT_EQ(rt->anchoredPosition, Vec2(0, 0));
  EXPECT_EQ(ended, (std::vector<std::string>{"Close"}));

  animator->SetTrigger("open");
  FramesUntilIdle();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(rt->anchoredPosition, Vec2(0, -1920));
  EXPECT_EQ(ended, (std::vector<std::string>{"Close", "Open"}));
}

// Without the switch-on mark a trigger does not wake its object. It stays pending until the object
// is on, which is why the reset in between is needed to drop it.
TEST_F(AnimFixture, TriggerWaitsWhileOffAndCanBeReset) {
  animator->AddState(
      {.name = "Pulse", .trigger = "pulse", .tweens = {{.kind = TweenKind::ScaleTo, .value = {2, 2, 1}}}});
  panel->SetActive(false);
  animator->SetTrigger("pulse");
  e.Frame(kFrame);
  EXPECT_FALSE(animator->IsPlaying());
  animator->ResetTrigger("pulse");
  panel->SetActive(true);
  e.Frame(kFrame);
  EXPECT_FALSE(animator->IsPlaying());
  animator->SetTrigger("pulse");
  FramesUntilIdle();
  EXPECT_EQ(panel->transform.localScale, Vec3(2, 2, 1));
}

TEST_F(AnimFixture, LoopingSpinnerKeepsTurningAndNeverEnds) {
  animator->AddState(
      {.name = "Spin",
       .tweens = {{.kind = TweenKind::Rotate, .duration = 0.5f, .value = {0, 0, -360}, .loop = true}}});
  animator->defaultState = "Spin";
  // The default state plays when the object is switched on, and it was named only after the object
  // was already on, so the object goes off and on again.
  panel->SetActive(false);
  panel->SetActive(true);  // switching on plays the default state
  for (int i = 0; i < 76; ++i) e.Frame(kFrame);
  EXPECT_TRUE(animator->IsPlaying());
  // The first of the 76 frames starts the spin and 75 turn it: 1.25 s at 0.5 s a turn is 2.5
  // turns, or -900 degrees. The angle runs on across loops and is not wrapped at 360.
  EXPECT_NEAR(panel->transform.localRotation, -360 * 75 * kFrame / 0.5f, 0.5);
  EXPECT_TRUE(ended.empty());
}

TEST_F(AnimFixture, SameFramesReplayTheSameValues) {
  auto run = [] {
    // A separate engine for each run, hiding the fixture's, so nothing carries over from one run
    // to the next. The fixture's is made current again after both.
    Engine e;
    e.AddSubsystem<AnimSystem>();
    e.MakeCurrent();
    GameObject* o = e.CreateObject("o");
    auto* a = o->AddComponent<Animator>();
    a->AddState({.name = "P", .trigger = "t", .tweens = {{.kind = TweenKind::PopIn, .duration = 0.3f}}});
    a->SetTrigger("t");
    std::vector<float> v;
    for (int i = 0; i < 20; ++i) {
      e.Frame(kFrame);
      v.push_back(o->transform.localScale.x);
    }
    return v;
  };
  auto a = run();
  auto b = run();
  e.MakeCurrent();
  EXPECT_EQ(a, b);
}

TEST_F(AnimFixture, FreeTweenRunsToItsEndAndDiesWithItsOwner) {
  std::vector<float> values;
  int done = 0;
  anim.Play(
      animator, Tween(0.1f, Ease::Linear), [&](float v) { values.push_back(v); }, [&] { ++done; });
  // Twice the six frames the tween needs, so a value or a done call after the end would show in
  // the counts.
  for (int i = 0; i < 12; ++i) e.Frame(kFrame);
  EXPECT_EQ(done, 1);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), 0.f);
  EXPECT_EQ(values.back(), 1.f);
  EXPECT_EQ(values.size(), 7u);  // the start, then six frames

  GameObject* owner = e.CreateObject("owner");
  auto* c = owner->AddComponent<Animator>();
  int calls = 0, ownerDone = 0;
  int id = anim.Play(
      c, Tween(1.f), [&](float) { ++calls; }, [&] { ++ownerDone; });
  e.Frame(kFrame);
  e.Destroy(owner);
  e.Frame(kFrame);
  // Taken after the frame that follows the Destroy, so only calls made once the owner is gone can
  // change the count.
  int before = calls;
  // The tween lasts 60 frames and 80 run, so it would have ended and called back had it outlived
  // its owner.
  for (int i = 0; i < 80; ++i) e.Frame(kFrame);
  EXPECT_EQ(calls, before);
  EXPECT_EQ(ownerDone, 0);
  EXPECT_FALSE(anim.IsPlaying(id));
}

// --- closing fade

// The alpha of everything the canvas draws, in order.
struct AlphaProbe : Graphics {
  std::vector<float> alphas;
  int width() const override { return 1080; }
  int height() const override { return 1920; }
  void Clear(Color) override {}
  void DrawQuad(const Texture*, Vec2, Vec2, float, Color tint) override { alphas.push_back(tint.a); }
  // The first vertex stands for the whole mesh; an empty mesh counts as fully transparent.
  void DrawTriangles(const Texture*, const std::vector<Vertex>& v, const std::vector<int>&) override {
    alphas.push_back(v.empty() ? 0.f : v[0].color.a);
  }
  void SetClip(std::optional<RectF>) override {}
};

// A full-screen panel with a card, on a canvas, shown for a frame.
struct CloseWorld {
  // Saved by the member initialisers, before the constructor body changes the size. The destructor
  // restores it, so it comes back even when an ASSERT leaves the test early.
  int savedW = Screen::width, savedH = Screen::height;
  Engine e;
  AnimSystem& anim = e.AddSubsystem<AnimSystem>();
  Canvas* canvas;
  GameObject* panel;
  GameObject* card;
  CloseTween* close;
  CloseWorld() {
    e.MakeCurrent();
    Screen::width = 1080;
    Screen::height = 1920;
    canvas = e.CreateObject("Canvas")->AddComponent<Canvas>();
    panel = MakePanel(canvas->gameObject());
    card = panel->FindChild("card");
    close = panel->GetComponent<CloseTween>();
    // The panel has to have been on screen for a frame; a panel that was never shown closes
    // without a fade.
    e.Frame(kFrame);
  }
  ~CloseWorld() {
    Screen::width = savedW;
    Screen::height = savedH;
  }
  GameObject* MakePanel(GameObject* parent) {
    GameObject* p = e.CreateObject("panel", parent);
    p->AddComponent<RectTransform>()->Stretch();
    // Half-transparent black gives the backdrop an alpha of 0.5, which tells it from the card's
    // and is the full value that Drawn expects.
    p->AddComponent<Image>()->color = Color(0, 0, 0, 0.5f);
    p->AddComponent<CloseTween>()->shrinkTarget = "card";
    GameObject* c = e.CreateObject("card", p);
    c->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {600, 400});
    c->AddComponent<Image>();
    return p;
  }
  // The backdrop's drawn alpha; 0 when nothing is drawn.
  float Drawn() {
    // The backdrop belongs to the parent and is drawn before its card, so it is the first alpha
    // recorded. Drawing steps no frame, so calling this repeatedly does not move the fade on.
    AlphaProbe g;
    canvas->DrawScreen(g);
    return g.alphas.empty() ? 0.f : g.alphas[0];
  }
};

// The world is kept apart from the test base so that the table test below can build a fresh one
// for each case.
struct CloseFixture : ::testing::Test, CloseWorld {};

TEST_F(CloseFixture, ASwitchedOffPanelIsOffAtOnceWhileItsPictureFades) {
  ASSERT_FLOAT_EQ(Drawn(), 0.5f);
  panel->SetActive(false);
  EXPECT_FALSE(panel->activeInHierarchy());
  EXPECT_FALSE(card->activeInHierarchy());
  EXPECT_TRUE(close->IsClosing());
  EXPECT_FLOAT_EQ(Drawn(), 0.5f);  // the picture is still all there
  EventSystem events;
  // The point is the middle of the 1080 by 1920 screen, where both the card and the backdrop lie.
  EXPECT_EQ(events.Raycast({540, 960}), nullptr);  // but it takes no press
  float lastAlpha = Drawn(), lastScale = card->transform.localScale.x;
  int frames = 0;
  while (Drawn() > 0 && frames < 100) {
    e.Frame(kFrame);
    ++frames;
    // In the frame that ends the fade the card is back at full size, which would fail the
    // shrinking check below.
    if (Drawn() <= 0) break;
    EXPECT_LT(Drawn(), lastAlpha);
    EXPECT_LT(card->transform.localScale.x, lastScale);
    EXPECT_GE(card->transform.localScale.x, 0.9f - 1e-5f);
    lastAlpha = Drawn();
    lastScale = card->transform.localScale.x;
  }
  // 0.2 s at 60 frames a second, and a frame of rounding.
  EXPECT_GE(frames, 11);
  EXPECT_LE(frames, 13);
  EXPECT_FALSE(close->IsClosing());
  EXPECT_EQ(card->transform.localScale, (Vec3{1, 1, 1}));  // ready for the next opening
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(CloseFixture, ReopeningMidFadeShowsThePanelAsItRests) {
  panel->SetActive(false);
  // Five of about twelve frames, so the fade is well under way but not finished.
  for (int i = 0; i < 5; ++i) e.Frame(kFrame);
  ASSERT_LT(card->transform.localScale.x, 1.f);
  panel->SetActive(true);
  EXPECT_FALSE(close->IsClosing());
  EXPECT_EQ(card->transform.localScale, (Vec3{1, 1, 1}));
  // Long past the moment the old fade would have ended, so one that was still running would have
  // changed the panel by now.
  for (int i = 0; i < 20; ++i) e.Frame(kFrame);
  EXPECT_FLOAT_EQ(Drawn(), 0.5f);
  EXPECT_EQ(card->transform.localScale, (Vec3{1, 1, 1}));
}

TEST(CloseTween, NoFadeWhereNoPictureWasShown) {
  struct Case {
    const char* name;
    // The hidden panel is not always the one the world was built with, so the case has to name it.
    std::function<GameObject*(CloseWorld&)> hide;  // returns the panel it hid
  };
  const Case cases[] = {
      {"switched off as it is built",
       [](CloseWorld& f) {
         // Clears away the ready-made panel, so the new one, switched off before any frame has
         // shown it, is all that could be drawn.
         f.e.Destroy(f.panel);
         f.e.Frame(kFrame);
         GameObject* p = f.MakePanel(f.canvas->gameObject());
         p->SetActive(false);
         return p;
       }},
      {"switched on and off between two frames",
       [](CloseWorld& f) {
         f.panel->SetActive(false);
         // Half a second lets the first, proper fade of 0.2 s run out. The on and off after it
         // have no frame between them, so there is no new picture to fade.
         for (int i = 0; i < 30; ++i) f.e.Frame(kFrame);
         f.panel->SetActive(true);
         f.panel->SetActive(false);
         return f.panel;
       }},
      {"hidden with its parent",
       [](CloseWorld& f) {
         GameObject* holder = f.e.CreateObject("holder", f.canvas->gameObject());
         holder->AddComponent<RectTransform>()->Stretch();
         GameObject* p = f.MakePanel(holder);
         // Gets the ready-made panel out of the picture; its fade ends during the 30 frames, while
         // the new panel is on screen.
         f.panel->SetActive(false);
         for (int i = 0; i < 30; ++i) f.e.Frame(kFrame);
         // Only the parent is switched off. The panel itself stays switched on, and its picture
         // has to vanish at once with the parent.
         holder->SetActive(false);
         return p;
       }},
      {"a fade of no length",
       [](CloseWorld& f) {
         f.close->duration = 0;
         f.panel->SetActive(false);
         return f.panel;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseWorld f;
    GameObject* p = c.hide(f);
    EXPECT_FALSE(p->activeInHierarchy());
    EXPECT_FALSE(p->GetComponent<CloseTween>()->IsClosing());
    // No frame has run since the hiding, so even the first moment of a fade would be seen here.
    EXPECT_EQ(f.Drawn(), 0.f);
  }
}

}  // namespace
