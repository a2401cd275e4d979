#include "platform/ui/InputField.h"

#include <vector>

#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"

namespace eng {

namespace {
// Splits UTF-8 into characters; a stray byte stands for itself.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

void PopCharacter(std::string& s) {
  if (s.empty()) return;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
}
}  // namespace

void InputField::Awake() {
  Selectable::Awake();
  Show();
}

bool InputField::Accepts(const std::string& current, const std::string& ch) const {
  if (ch.empty() || static_cast<unsigned char>(ch[0]) < 0x20) return false;  // controls
  if (characterLimit > 0 && int(Characters(current).size()) >= characterLimit) return false;
  if (contentType == ContentType::IntegerNumber) {
    if (ch == "-") return current.empty();
    return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
  }
  return true;
}

std::string InputField::Filter(const std::string& value) const {
  std::string out;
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

void InputField::SetTextFromScript(const std::string& value) {
  SetText(value);
  focused_ = false;
  if (auto* es = EventSystem::current(); es && es->focus() == this) es->SetFocus(nullptr);
  onEndEdit.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (!IsInteractable() || focused_) return;
  focused_ = true;
  if (auto* es = EventSystem::current()) es->SetFocus(this);
}

void InputField::EndEdit() {
  if (!focused_) return;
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
  std::string typed = Input::inputString();
  if (!typed.empty()) Type(typed);
}

void InputField::Type(const std::string& typed) {
  std::string before = text_;
  bool end = false;
  for (auto& ch : Characters(typed)) {
    if (ch == "\b")
      PopCharacter(text_);
    else if (ch == "\n")
      end = true;
    else if (Accepts(text_, ch))
      text_ += ch;
    if (end) break;
  }
  Show();
  if (text_ != before) onValueChanged.Invoke(text_);
  if (end) EndEdit();
}

void InputField::Show() {
  if (Text* t = textComponent.get()) {
    t->richText = false;
    t->text = text_;
  }
  if (Text* p = placeholder.get()) p->SetEnabled(text_.empty());
}

}  // namespace eng
