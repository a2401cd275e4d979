/*
 * Keeps a chosen index into a list of texts and builds the open list from ordinary UI objects when
 * needed. Show adds a blocker and then the list under the canvas object, so the list, as the later
 * sibling, lies above the blocker; Hide destroys both. The reference to the list doubles as the
 * open state. Changes to the index pass through Clamped or reset it to 0, and then refresh the
 * caption.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace eng {

void Dropdown::Awake() {
  Selectable::Awake();
  value_ = Clamped(value_);
  RefreshShownValue();
}

// The result is 0 for an empty list too, so it is no proof that an option exists;
// RefreshShownValue checks the size before indexing.
int Dropdown::Clamped(int index) const {
  if (options.empty()) return 0;
  return std::clamp(index, 0, int(options.size()) - 1);
}

void Dropdown::SetValueWithoutNotify(int index) {
  value_ = Clamped(index);
  RefreshShownValue();
}

void Dropdown::SetValue(int index) {
  int before = value_;
  SetValueWithoutNotify(index);
  // Compared after clamping: with three options and value 2, SetValue(9) ends at 2 again and
  // notifies nobody.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* t = captionText.get();
  if (!t) return;
  t->richText = false;
  int v = Clamped(value_);
  t->text = v < int(options.size()) ? options[size_t(v)] : std::string();
}

void Dropdown::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  if (IsExpanded())
    Hide();
  else
    Show();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The list hangs under the canvas object, not under this one, so it would stay on screen if it
  // weren't closed here.
  Hide();
}

void Dropdown::Show() {
  if (IsExpanded() || options.empty()) return;
  Engine& e = engine();
  GameObject* root = gameObject();
  while (root->parent() && !root->GetComponent<Canvas>()) root = root->parent();
  Canvas* canvas = root->GetComponent<Canvas>();
  // The listeners below hold this reference and test it before use, as the dropdown may be gone
  // when they run.
  Ref<Dropdown> self(this);

  // Under the list, over everything else: a press outside the list closes it.
  GameObject* blocker = e.CreateObject("Blocker", root);
  blocker->AddComponent<RectTransform>()->Stretch();
  // Draws nothing but still catches presses: the raycast looks at raycastTarget and the hit test,
  // not at the colour.
  blocker->AddComponent<Image>()->color = Color::Clear();
  blocker->AddComponent<Button>()->onClick.AddListener([self] {
    if (self) self->Hide();
  });
  blocker_.reset(blocker);

  RectF px = RectTransform::GeometryOf(gameObject()).ScreenBounds();
  // The list starts at the control's bottom-left corner, in screen pixels until converted to
  // canvas units.
  Vec2 topLeft{px.x, px.y + px.h}, size{px.w, 0};
  if (canvas && canvas->scale() > 0) {
    topLeft = canvas->ScreenToCanvas(topLeft);
    size.x = px.w / canvas->scale();
  }
  // Five options of 120 make 600. Under a control 100 high whose bottom is at 1500, the list would
  // reach 2100, past 1920, so its top moves to 1500 - 600 - 100 = 800.
  size.y = itemHeight * float(options.size());
  // Open upwards when the list would leave the canvas at the bottom.
  if (topLeft.y + size.y > Canvas::kReference.y)
    topLeft.y -= size.y + (canvas ? px.h / canvas->scale() : px.h);

  GameObject* list = e.CreateObject("Dropdown List", root);
  list->AddComponent<RectTransform>()->Place({0, 0}, topLeft, size);
  list->AddComponent<Image>()->color = listColor;
  for (size_t i = 0; i < options.size(); ++i) {
    GameObject* item = e.CreateObject("Item " + std::to_string(i), list);
    auto* rt = item->AddComponent<RectTransform>();
    // Anchored to both ends of the list's top edge, so a width delta of 0 means full width. Item 2
    // starts 240 units down.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0};
    rt->pivot = {0.5f, 0};
    rt->anchoredPosition = {0, itemHeight * float(i)};
    rt->sizeDelta = {0, itemHeight};
    item->AddComponent<Image>()->color = int(i) == value_ ? selectedItemColor : Color::Clear();
    int index = int(i);
    item->AddComponent<Button>()->onClick.AddListener([self, index] {
      if (!self) return;
      // Closed before the value changes, so onValueChanged listeners already find the dropdown
      // collapsed.
      self->Hide();
      self->SetValue(index);
    });
    GameObject* label = e.CreateObject("Item Label", item);
    label->AddComponent<RectTransform>()->Stretch(24, 0, 24, 0);
    auto* t = label->AddComponent<Text>();
    t->text = options[i];
    t->richText = false;
    t->fontSize = fontSize;
    t->color = itemTextColor;
    t->alignment = TextAlign::Left;
  }
  list_.reset(list);
}

void Dropdown::Hide() {
  if (GameObject* l = list_.get()) l->engine().Destroy(l);
  if (GameObject* b = blocker_.get()) b->engine().Destroy(b);
  // Cleared right away, so IsExpanded turns false without waiting for the objects to go.
  list_.reset();
  blocker_.reset();
}

}  // namespace eng
