/*
 * Turns queued input into per-frame state. The Inject calls only append to queue_; OnFrameStart
 * clears the previous frame's edges, drains the queue in order and fills the flags, keys, text and
 * event list that the queries then read. The static queries go through the current engine's Input
 * and give false, zero or empty results when there is none.
 */
#include "platform/input/Input.h"

#include <algorithm>

namespace eng {

Input* Input::current() {
  Engine* e = Engine::Current();
  return e ? e->Get<Input>() : nullptr;
}

bool Input::GetMouseButtonDown(int button) {
  Input* in = current();
  return button == 0 && in && in->down_;
}
bool Input::GetMouseButton(int button) {
  Input* in = current();
  return button == 0 && in && in->held_;
}
bool Input::GetMouseButtonUp(int button) {
  Input* in = current();
  return button == 0 && in && in->up_;
}
Vec2 Input::mousePosition() {
  Input* in = current();
  return in ? in->position_ : Vec2{};
}
Vec2 Input::mouseDelta() {
  Input* in = current();
  return in ? in->delta() : Vec2{};
}
bool Input::GetKeyDown(KeyCode key) {
  Input* in = current();
  return in && in->keyDown(key);
}
void Input::UseKey(KeyCode key) {
  Input* in = current();
  if (!in) return;
  auto& keys = in->keysDown_;
  // Removes each entry for the key, since one frame can hold several presses; text_ keeps any
  // character the key added.
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
}
std::string Input::inputString() {
  Input* in = current();
  return in ? in->text_ : std::string();
}

bool Input::keyDown(KeyCode key) const {
  return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end();
}

void Input::InjectPointerDown(Vec2 px) {
  queue_.push_back({Queued::Pointer, {PointerAction::Down, px}, {}, {}});
}
void Input::InjectPointerMove(Vec2 px) {
  queue_.push_back({Queued::Pointer, {PointerAction::Move, px}, {}, {}});
}
void Input::InjectPointerUp(Vec2 px) { queue_.push_back({Queued::Pointer, {PointerAction::Up, px}, {}, {}}); }
void Input::InjectBack() { InjectKey(KeyCode::Escape); }
void Input::InjectText(std::string utf8) {
  if (!utf8.empty()) queue_.push_back({Queued::Text, {}, std::move(utf8), {}});
}
void Input::InjectKey(KeyCode key) {
  if (key != KeyCode::None) queue_.push_back({Queued::Key, {}, {}, key});
}

void Input::OnFrameStart() {
  // Last frame's edges end here; then everything that arrived since is applied in order, so a
  // down and an up that came before the same frame are both seen by it.
  down_ = up_ = false;
  frameEvents_.clear();
  keysDown_.clear();
  text_.clear();
  // Taken before the queue moves position_, so delta() covers the whole batch: from (10, 10)
  // through (15, 10) to (30, 10) gives (20, 0).
  lastFramePosition_ = position_;
  std::vector<Queued> q;
  // Emptying the queue first means that anything injected from here on waits for the next frame.
  q.swap(queue_);
  for (auto& e : q) {
    switch (e.kind) {
      case Queued::Pointer:
        // Set even for a down or up that is dropped below, so position_ follows it although
        // frameEvents_ does not list it.
        position_ = e.pointer.position;
        if (e.pointer.action == PointerAction::Down) {
          if (held_) continue;  // a second down without an up is the same press
          // A down and an up in one batch leave down_ and up_ true with held_ false.
          down_ = held_ = true;
        } else if (e.pointer.action == PointerAction::Up) {
          if (!held_) continue;
          up_ = true;
          held_ = false;
        }
        frameEvents_.push_back(e.pointer);
        break;
      case Queued::Text:
        text_ += e.text;
        break;
      case Queued::Key:
        keysDown_.push_back(e.key);
        if (e.key == KeyCode::Backspace) text_ += '\b';
        if (e.key == KeyCode::Return) text_ += '\n';
        break;
    }
  }
}

}  // namespace eng
