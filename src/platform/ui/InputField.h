#pragma once
#include <string>

#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// A one-line text entry. A tap focuses it; while focused it takes the typed text, backspace
// and return (which ends editing). Typed text is shown as plain text, never as markup.
class InputField : public Selectable {
 public:
  enum class ContentType { Standard, IntegerNumber };

  Ref<Text> textComponent;  // shows `text`
  Ref<Text> placeholder;    // shown while `text` is empty
  int characterLimit = 0;   // in characters; 0 for none
  ContentType contentType = ContentType::Standard;
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;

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
  void Show();

  std::string text_;
  bool focused_ = false;
};

}  // namespace eng
