#pragma once
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/input/KeyCode.h"

union SDL_Event;

namespace eng {

enum class PointerAction { Down, Move, Up };

struct PointerRecord {
  PointerAction action;
  Vec2 position;  // screen pixels, y down
};

// One pointer (touch or mouse) and the keys the game reads. The window and the headless
// script feed it through the same Inject calls; what arrives between two frames is seen in
// the next frame, and the this-frame flags clear when the frame after begins.
class Input : public Subsystem {
 public:
  // The input of the current engine; null when it has none.
  static Input* current();

  // Queries for game code (button 0 is the pointer; other buttons are never down).
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static Vec2 mousePosition();
  static Vec2 mouseDelta();  // movement since the previous frame
  static bool GetKeyDown(KeyCode key);
  // Takes a key press of this frame for the caller: nobody after it sees it (a dialog on top
  // answering the back key before the screen under it does).
  static void UseKey(KeyCode key);
  // Text typed this frame; a backspace shows as '\b' and return as '\n', in typing order.
  static std::string inputString();

  // Injection, from the window's events, the script or a test.
  void InjectPointerDown(Vec2 px);
  void InjectPointerMove(Vec2 px);
  void InjectPointerUp(Vec2 px);
  void InjectBack();
  void InjectText(std::string utf8);
  void InjectKey(KeyCode key);
  // Maps mouse, finger, text and key events; anything else is ignored.
  void HandleSdlEvent(const SDL_Event& ev);

  // This frame's state, for the event system and tests.
  bool pointerDown() const { return down_; }
  bool pointerHeld() const { return held_; }
  bool pointerUp() const { return up_; }
  Vec2 position() const { return position_; }
  Vec2 delta() const { return position_ - lastFramePosition_; }
  bool keyDown(KeyCode key) const;
  const std::string& text() const { return text_; }
  // The pointer's events of this frame in the order they happened.
  const std::vector<PointerRecord>& pointerEvents() const { return frameEvents_; }

  void OnFrameStart() override;

 private:
  struct Queued {
    enum Kind { Pointer, Text, Key } kind;
    PointerRecord pointer{PointerAction::Move, {}};
    std::string text;
    KeyCode key = KeyCode::None;
  };

  std::vector<Queued> queue_;
  std::vector<PointerRecord> frameEvents_;
  std::vector<KeyCode> keysDown_;
  std::string text_;
  Vec2 position_{};
  Vec2 lastFramePosition_{};
  bool down_ = false, held_ = false, up_ = false;
  long long fingerId_ = -1;  // the finger that is the pointer while it touches
  bool fingerActive_ = false;
};

}  // namespace eng
