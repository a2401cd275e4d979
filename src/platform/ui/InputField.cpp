/*
 * Holds the text of a one-line field and edits it by whole UTF-8 characters. Typed input reaches
 * Type through Update, and values set by code go through Filter; both ask Accepts about each
 * character to add, so the limit and the content type hold on either path. Show then copies text_
 * to the label and the placeholder before onValueChanged fires. Ending an edit clears focused_,
 * gives up the event system's focus and then fires onEndEdit.
 */
#include "platform/ui/InputField.h"

#include <cmath>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputFieldMarks.h"
#include "platform/ui/RectTransform.h"

namespace eng {

namespace {
// Splits UTF-8 into characters; a stray byte stands for itself.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three. A
    // continuation byte fits no pattern and counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the end of the string is taken byte by byte, so i never passes the
    // end.
    if (i + n > s.size()) n = 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

void PopCharacter(std::string& s) {
  if (s.empty()) return;
  // Walks back over continuation bytes (10xxxxxx) to the lead byte, so a two-byte letter goes in
  // one step and no half of it stays behind.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
}
}  // namespace

void InputField::Awake() {
  Selectable::Awake();
  GameObject* self = gameObject();
  if (!self->GetComponent<InputFieldMarks>()) self->AddComponent<InputFieldMarks>()->field.reset(this);
  if (!note_) {
    // A line under the field, as wide as it.
    GameObject* note = engine().CreateObject("limitNote", self);
    auto* rt = note->AddComponent<RectTransform>();
    // Both y anchors sit on the field's bottom edge, so sizeDelta.y is the whole height, while x
    // spans the field and needs no extra width.
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 0};
    rt->anchoredPosition = {0, 6};
    rt->sizeDelta = {0, 44};
    auto* t = note->AddComponent<Text>();
    t->fontSize = 32;
    t->richText = false;
    note->SetActive(false);
    note_.reset(note);
  }
  Show();
}

std::string InputField::LimitText() const {
  if (characterLimit <= 0) return "";
  const bool digits = contentType == ContentType::IntegerNumber;
  const char* unit =
      digits ? (characterLimit == 1 ? " digit" : " digits") : (characterLimit == 1 ? " letter" : " letters");
  return "At most " + std::to_string(characterLimit) + unit;
}

bool InputField::caretShown() const {
  // One cycle is two kBlinkSeconds, here 1 s: blink_ at 1.3 leaves 0.3 and is lit, 1.7 leaves 0.7
  // and is hidden.
  return focused_ && std::fmod(blink_, 2 * kBlinkSeconds) < kBlinkSeconds;
}

bool InputField::AtLimit(const std::string& current) const {
  return characterLimit > 0 && int(Characters(current).size()) >= characterLimit;
}

void InputField::ShowNote(bool on) {
  GameObject* note = note_.get();
  // Leaving early when nothing changes lets Show and EndEdit call this freely. The words, colour
  // and alignment are read only as the note turns on.
  if (!note || note->activeSelf() == on) return;
  if (on) {
    auto* t = note->GetComponent<Text>();
    t->text = LimitText();
    t->color = noteColor;
    if (const Text* typed = textComponent.get()) t->alignment = typed->alignment;
  }
  note->SetActive(on);
}

bool InputField::Accepts(const std::string& current, const std::string& ch) const {
  if (ch.empty() || static_cast<unsigned char>(ch[0]) < 0x20) return false;  // controls
  if (AtLimit(current)) return false;
  if (contentType == ContentType::IntegerNumber) {
    // A minus counts only as the first character: "-12" passes whole, "1-2" filters to "12".
    if (ch == "-") return current.empty();
    return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
  }
  return true;
}

std::string InputField::Filter(const std::string& value) const {
  std::string out;
  // Each character is judged against what was kept so far, so refused ones use up no room: with a
  // limit of 3 and integers only, "a1b234" gives "123".
  for (auto& ch : Characters(value))
    if (Accepts(out, ch)) out += ch;
  return out;
}

void InputField::SetTextWithoutNotify(const std::string& value) {
  text_ = Filter(value);
  Show();
}

void InputField::SetText(const std::string& value) {
  std::string before = text_;
  SetTextWithoutNotify(value);
  if (text_ != before) onValueChanged.Invoke(text_);
}

// Fires onEndEdit even when the field had no focus or the text stayed the same.
void InputField::SetTextFromScript(const std::string& value) {
  SetText(value);
  focused_ = false;
  if (auto* es = EventSystem::current(); es && es->focus() == this) es->SetFocus(nullptr);
  onEndEdit.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (!IsInteractable() || focused_) return;
  focused_ = true;
  blink_ = 0;
  if (auto* es = EventSystem::current()) es->SetFocus(this);
}

void InputField::EndEdit() {
  ShowNote(false);
  if (!focused_) return;
  // Cleared before the focus is released, so a nested EndEdit would return early and onEndEdit
  // fires once.
  focused_ = false;
  if (auto* es = EventSystem::current(); es && es->focus() == this) es->SetFocus(nullptr);
  onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(const PointerEventData&) { ActivateInputField(); }

void InputField::OnDisable() {
  Selectable::OnDisable();
  EndEdit();
}

void InputField::Update() {
  Selectable::Update();
  if (!focused_) return;
  blink_ += Time::deltaTime();
  std::string typed = Input::inputString();
  if (!typed.empty()) Type(typed);
}

void InputField::Type(const std::string& typed) {
  // Listeners hear once per batch, with the final text; a letter and its backspace in one batch
  // cancel out and notify nobody.
  std::string before = text_;
  bool end = false, refused = false;
  blink_ = 0;  // the caret shows while the player types
  for (auto& ch : Characters(typed)) {
    if (ch == "\b")
      PopCharacter(text_);
    else if (ch == "\n")
      end = true;
    else if (Accepts(text_, ch))
      text_ += ch;
    else if (AtLimit(text_) && static_cast<unsigned char>(ch[0]) >= 0x20)
      refused = true;
    // Whatever follows the return in the same batch is dropped.
    if (end) break;
  }
  Show();
  if (refused) ShowNote(true);
  if (text_ != before) onValueChanged.Invoke(text_);
  if (end) EndEdit();
}

void InputField::Show() {
  if (Text* t = textComponent.get()) {
    t->richText = false;
    t->text = text_;
  }
  if (Text* p = placeholder.get()) p->SetEnabled(text_.empty());
  // Deleting below the limit takes the note away.
  if (!AtLimit(text_)) ShowNote(false);
}

}  // namespace eng
