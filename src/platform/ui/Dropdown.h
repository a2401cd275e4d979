#pragma once
#include <string>
#include <vector>

#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

namespace eng {

// A choice among texts. A tap opens the list of options over everything on its canvas; a tap
// on an option picks it, a tap anywhere else closes the list.
class Dropdown : public Selectable {
 public:
  std::vector<std::string> options;
  Ref<Text> captionText;  // shows the chosen option
  UiEvent<int> onValueChanged;
  // The list's look, in canvas units.
  float itemHeight = 120;
  float fontSize = 40;
  Color listColor = Color::Hex(0xffffff);
  Color selectedItemColor = Color::Hex(0xdde6ff);
  Color itemTextColor = Color::Hex(0x202020);

  int value() const { return value_; }
  // Picks an option, clamped to the options there are; notifies on a change.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  void ClearOptions();
  void AddOptions(const std::vector<std::string>& more);
  void RefreshShownValue();

  void Show();
  void Hide();
  bool IsExpanded() const { return bool(list_); }
  // The open list's option buttons are named "Item 0", "Item 1" ... (the script taps them).
  GameObject* list() const { return list_.get(); }

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override { Hide(); }
  void OnPointerClick(const PointerEventData&) override;

 private:
  int Clamped(int index) const;

  int value_ = 0;
  Ref<GameObject> list_;
  Ref<GameObject> blocker_;
};

}  // namespace eng
