/*
 * Feeds pointer, key and text input to the Input subsystem, directly or as SDL events, and checks
 * what the next engine frame reports. Input waits until Frame takes it in; presses, releases and
 * typed text then show for that one frame, while the held state lasts until the release. The
 * static queries answer for the engine made current, so a test calls MakeCurrent before it relies
 * on them.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Screen.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.f / 60.f;

// The order of the members matters: `in` is created by `e` and refers to an object the engine
// holds, so `e` must be declared first.
struct InputFixture : ::testing::Test {
  Engine e;
  Input& in = e.AddSubsystem<Input>();
  InputFixture() { e.MakeCurrent(); }
};

// What is injected before a frame, and what that frame must see.
struct Step {
  std::function<void(Input&)> inject;
  // `down`, `up` and `back` are edges, true for one frame; `held` is the state once all of the
  // frame's events are applied. A tap within one frame therefore gives down and up but not held.
  bool down, held, up, back;
};

struct FrameCase {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(InputFixture, FrameEdgesTable) {
  const Vec2 p{100, 200};
  auto none = [](Input&) {};
  std::vector<FrameCase> cases = {
      {"down and up before one frame are both seen, once",
       {{[&](Input& i) {
           i.InjectPointerDown(p);
           i.InjectPointerUp(p);
         },
         true, false, true, false},
        {none, false, false, false, false}}},
      {"held across frames",
       {{[&](Input& i) { i.InjectPointerDown(p); }, true, true, false, false},
        {none, false, true, false, false},
        {[&](Input& i) {
           i.InjectPointerMove({110, 210});
         },
         false, true, false, false},
        {[&](Input& i) { i.InjectPointerUp(p); }, false, false, true, false},
        {none, false, false, false, false}}},
      {"back key for one frame only",
       {{[](Input& i) { i.InjectBack(); }, false, false, false, true}, {none, false, false, false, false}}},
      {"an up without a down is no release",
       {{[&](Input& i) { i.InjectPointerUp(p); }, false, false, false, false}}},
      {"a second down while held is the same press",
       {{[&](Input& i) { i.InjectPointerDown(p); }, true, true, false, false},
        {[&](Input& i) { i.InjectPointerDown(p); }, false, true, false, false}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine for each case, as a case may end with the pointer still held, and that press
    // would spoil the first frame of the next.
    Engine eng;
    auto& input = eng.AddSubsystem<Input>();
    eng.MakeCurrent();
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE("frame " + std::to_string(k + 1));
      c.steps[k].inject(input);
      // Nothing shows before the frame that takes it in.
      if (k == 0) {
        // Checked only before the first frame: later on, the answers of the previous frame still
        // stand until the next one runs.
        EXPECT_FALSE(Input::GetMouseButtonDown(0));
      }
      eng.Frame(kFrame);
      EXPECT_EQ(Input::GetMouseButtonDown(0), c.steps[k].down);
      EXPECT_EQ(Input::GetMouseButton(0), c.steps[k].held);
      EXPECT_EQ(Input::GetMouseButtonUp(0), c.steps[k].up);
      EXPECT_EQ(Input::GetKeyDown(KeyCode::Escape), c.steps[k].back);
      EXPECT_FALSE(Input::GetMouseButtonDown(1));
    }
  }
  // The engines of the loop are gone, so the static queries go back to the fixture's engine.
  e.MakeCurrent();
}

TEST_F(InputFixture, PositionDeltaAndEventOrder) {
  in.InjectPointerDown({10, 10});
  in.InjectPointerMove({30, 40});
  in.InjectPointerUp({50, 60});
  e.Frame(kFrame);
  EXPECT_EQ(Input::mousePosition(), Vec2(50, 60));
  // The delta spans the whole frame, from the initial (0,0) to the last position (50,60), not just
  // the final move of (20,20).
  EXPECT_EQ(Input::mouseDelta(), Vec2(50, 60));
  // The list keeps each event with its own position, so the path within a frame survives although
  // mousePosition shows only its end.
  ASSERT_EQ(in.pointerEvents().size(), 3u);
  EXPECT_EQ(in.pointerEvents()[0].action, PointerAction::Down);
  EXPECT_EQ(in.pointerEvents()[0].position, Vec2(10, 10));
  EXPECT_EQ(in.pointerEvents()[2].action, PointerAction::Up);
  e.Frame(kFrame);
  EXPECT_EQ(Input::mouseDelta(), Vec2(0, 0));
  EXPECT_TRUE(in.pointerEvents().empty());
}

TEST_F(InputFixture, TypedTextKeepsKeysInOrder) {
  in.InjectText("ab");
  in.InjectKey(KeyCode::Backspace);
  in.InjectText("é");
  in.InjectKey(KeyCode::Return);
  e.Frame(kFrame);
  // Backspace and Return take their place in the text as \b and \n. Nothing is erased here: the
  // reader of the string has to apply the \b itself. The é is two bytes in UTF-8.
  EXPECT_EQ(Input::inputString(), "ab\b\xC3\xA9\n");
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  e.Frame(kFrame);
  EXPECT_EQ(Input::inputString(), "");
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Backspace));
}

// With no Input in the current engine, the queries answer false or empty.
TEST(InputStatics, WithoutAnInputNothingIsDown) {
  Engine e;
  e.MakeCurrent();
  e.Frame(kFrame);
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_EQ(Input::inputString(), "");
}

// SDL gives finger positions as fractions of the window, 0 to 1, not as pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.fingerId = id;
  ev.tfinger.x = x;
  ev.tfinger.y = y;
  return ev;
}

// Only the scancode is filled in, not the key symbol, so these tests rely on the handler reading
// scancodes.
SDL_Event Key(SDL_Scancode sc, bool repeat = false) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.scancode = sc;
  ev.key.repeat = repeat ? 1 : 0;
  return ev;
}

TEST_F(InputFixture, SdlFingersAreOnePointerInScreenPixels) {
  // The screen size is static and shared with other tests, so it is saved here and put back at the
  // end.
  int w = Screen::width, h = Screen::height;
  Screen::width = 540;
  Screen::height = 960;
  in.HandleSdlEvent(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
  in.HandleSdlEvent(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));  // a second finger is ignored
  SDL_Event synthetic{};
  synthetic.type = SDL_MOUSEBUTTONUP;  // the mouse copy of the touch
  synthetic.button.which = SDL_TOUCH_MOUSEID;
  synthetic.button.button = SDL_BUTTON_LEFT;
  // SDL can repeat a touch as mouse events marked SDL_TOUCH_MOUSEID. If this one counted, its
  // button-up would end the press while the finger is still down.
  in.HandleSdlEvent(synthetic);
  e.Frame(kFrame);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  // Half of 540 is 270 and a quarter of 960 is 240; the second finger's position has left no
  // trace.
  EXPECT_EQ(Input::mousePosition(), Vec2(270, 240));
  // Lifting the ignored finger must not release the press, which belongs to finger 7.
  in.HandleSdlEvent(Finger(SDL_FINGERUP, 8, 0.9f, 0.9f));
  e.Frame(kFrame);
  EXPECT_TRUE(Input::GetMouseButton(0));
  in.HandleSdlEvent(Finger(SDL_FINGERUP, 7, 0.1f, 0.5f));
  e.Frame(kFrame);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // The release carries a position too: 0.1 of 540 is 54 and half of 960 is 480.
  EXPECT_EQ(Input::mousePosition(), Vec2(54, 480));
  Screen::width = w;
  Screen::height = h;
}

TEST_F(InputFixture, SdlMouseTextAndKeys) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  // Any id other than SDL_TOUCH_MOUSEID marks a real mouse, whose coordinates are taken as pixels
  // without scaling.
  down.button.which = 0;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 12;
  down.button.y = 34;
  in.HandleSdlEvent(down);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array, so the copy is bounded by that array's size.
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "7");
  in.HandleSdlEvent(text);
  in.HandleSdlEvent(Key(SDL_SCANCODE_BACKSPACE));
  in.HandleSdlEvent(Key(SDL_SCANCODE_RETURN));
  e.Frame(kFrame);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vec2(12, 34));
  EXPECT_EQ(Input::inputString(), "7\b\n");

  struct BackCase {
    SDL_Scancode sc;
    bool repeat;
    bool back;
  };
  for (auto c : {BackCase{SDL_SCANCODE_ESCAPE, false, true}, BackCase{SDL_SCANCODE_AC_BACK, false, true},
                 BackCase{SDL_SCANCODE_ESCAPE, true, false}, BackCase{SDL_SCANCODE_A, false, false}}) {
    // Escape and the Android back key both report as Escape, while an auto-repeat does not, so
    // holding the key goes back once. No key-up is sent between the cases, so a new press counts
    // without one.
    in.HandleSdlEvent(Key(c.sc, c.repeat));
    e.Frame(kFrame);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Escape), c.back) << "scancode " << c.sc << " repeat " << c.repeat;
  }
}

}  // namespace
