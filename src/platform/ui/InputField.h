#pragma once
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// A one-line text entry. A tap focuses it; while focused it takes the typed text, backspace
// and return (which ends editing). Typed text is shown as plain text, never as markup.
// While focused it shows a blinking caret after the text and a focus bar along its bottom
// (InputFieldMarks); a letter typed past the limit is refused with a note under the field.
class InputField : public Selectable {
 public:
  enum class ContentType { Standard, IntegerNumber };
  static constexpr float kBlinkSeconds = 0.5f;  // the caret shows this long, then hides as long

  Ref<Text> textComponent;  // shows `text`
  Ref<Text> placeholder;    // shown while `text` is empty
  int characterLimit = 0;   // in characters; 0 for none
  ContentType contentType = ContentType::Standard;
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;
  Color focusColor = Color::Hex(0x2fb36d);  // the focus bar
  Color noteColor = Color::Hex(0xff9f80);   // the limit note

  // "At most 16 letters", "At most 4 digits": what the note says.
  std::string LimitText() const;
  // The note under the field; shown from a refused letter until the text is shorter again or
  // editing ends.
  GameObject* limitNote() const { return note_.get(); }
  // Focused, and in the lit half of the blink (which restarts at every keystroke).
  bool caretShown() const;

  const std::string& text() const { return text_; }
  // Replaces the text, cut to the limit and the content type; notifies on a change.
  void SetText(const std::string& value);
  void SetTextWithoutNotify(const std::string& value);
  // The script's typing: as if the player focused the field, typed `value` over what was
  // there and ended the edit.
  void SetTextFromScript(const std::string& value);

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  // Leaves editing, firing onEndEdit if it was being edited.
  void EndEdit();

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnPointerClick(const PointerEventData&) override;

 private:
  // Appends typed characters that pass the filter; '\b' deletes one, '\n' ends editing.
  void Type(const std::string& typed);
  std::string Filter(const std::string& value) const;
  bool Accepts(const std::string& current, const std::string& ch) const;
  bool AtLimit(const std::string& current) const;
  void Show();

  void ShowNote(bool on);

  std::string text_;
  bool focused_ = false;
  float blink_ = 0;  // seconds since focus or the last keystroke
  Ref<GameObject> note_;
};

}  // namespace eng
