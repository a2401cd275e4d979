/*
 * Turns the frame's pointer records into presses, drags and clicks. UiSystem passes them to
 * Process; PointerDown finds and remembers a target, movement may mark a drag, and PointerUp
 * searches again to decide whether the release is a click. The UI search visits canvases and their
 * trees from the top-most drawn to the lowest. World Clickables get a press only when no UI
 * graphic was hit.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <vector>

#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Clickable.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Mask.h"

namespace eng {

namespace {
// Pointer movement, in pixels, after which a press counts as a drag.
constexpr float kDragThreshold = 10;

// Searches a subtree against the drawing order: children before the object's own graphics, and
// last before first, so what was drawn on top is hit first. A nested canvas is skipped here
// because Raycast visits every canvas by itself.
Graphic* RaycastNode(GameObject* obj, const UiGeometry& parent, Vec2 px) {
  if (!obj->activeSelf() || obj->destroyPending() || obj->GetComponent<Canvas>()) return nullptr;
  auto* rt = obj->GetComponent<RectTransform>();
  UiGeometry geo = rt ? rt->Compute(parent) : parent;
  // One blocking group rules out the whole subtree, since the children aren't visited after this
  // return.
  if (!CanvasGroup::AllowsRaycasts(obj)) return nullptr;
  auto* mask = obj->GetComponent<Mask>();
  // As in drawing, the mask limits only the children; the object's own graphics are still tested
  // below.
  if (!mask || !mask->enabled() || geo.ScreenBounds().Contains(px)) {
    const auto& kids = obj->children();
    for (size_t i = kids.size(); i-- > 0;)
      if (Graphic* g = RaycastNode(kids[i], geo, px)) return g;
  }
  const auto& comps = obj->components();
  for (size_t i = comps.size(); i-- > 0;) {
    auto* g = dynamic_cast<Graphic*>(comps[i].get());
    if (g && g->enabled() && g->raycastTarget && g->HitTest(geo, px)) return g;
  }
  return nullptr;
}

// Climbs from the graphic that was hit to the nearest enabled handler, so a press on a button's
// label reaches the button. The canvas object itself is still checked before the climb stops.
Component* HandlerFor(GameObject* obj) {
  for (GameObject* o = obj; o; o = o->parent()) {
    for (auto& c : o->components())
      if (dynamic_cast<PointerHandler*>(c.get()) && c->enabled()) return c.get();
    if (o->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

Clickable* ClickableAt(Engine& engine, Vec2 px) {
  Camera* cam = Camera::main();
  if (!cam) return nullptr;
  Vec2 world = cam->ScreenToWorldPoint(px).xy();
  Clickable* best = nullptr;
  float bestD = 0;
  // The nearest centre wins among overlapping circles. `interactable` isn't looked at, so a
  // disabled Clickable can still win here and take the tap from one behind it; its Press then does
  // nothing.
  for (auto* c : engine.FindObjectsOfType<Clickable>()) {
    if (!c->enabled()) continue;
    float d = Vec2::Distance(c->transform().position().xy(), world);
    if (d <= c->WorldRadius() && (!best || d < bestD)) {
      best = c;
      bestD = d;
    }
  }
  return best;
}
}  // namespace

EventSystem* EventSystem::current() {
  Engine* e = Engine::Current();
  UiSystem* ui = e ? e->Get<UiSystem>() : nullptr;
  return ui ? &ui->events : nullptr;
}

bool EventSystem::IsPointerOverUI() {
  EventSystem* es = current();
  return es && es->IsOverUI(Input::mousePosition());
}

Graphic* EventSystem::Raycast(Vec2 px) const {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  std::vector<Canvas*> canvases = e->FindObjectsOfType<Canvas>();
  // Drawn lowest sortOrder first and in creation order: test in the reverse.
  std::reverse(canvases.begin(), canvases.end());
  // The stable sort keeps the reversed creation order among equals: A and B at order 0, then C at
  // order 1, are tested as C, B, A.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortOrder > b->sortOrder; });
  for (size_t k = 0; k < canvases.size(); ++k) {
    Canvas* c = canvases[k];
    if (!c->enabled()) continue;
    GameObject* root = c->gameObject();
    if (!CanvasGroup::AllowsRaycasts(root)) continue;
    UiGeometry geo = c->RootGeometry();
    const auto& kids = root->children();
    for (size_t i = kids.size(); i-- > 0;)
      if (Graphic* g = RaycastNode(kids[i], geo, px)) return g;
    // The root's own graphics are drawn before its children, so they are tested after them.
    for (auto* g : root->GetComponents<Graphic>())
      if (g->enabled() && g->raycastTarget && g->HitTest(geo, px)) return g;
  }
  return nullptr;
}

void EventSystem::SetFocus(InputField* field) {
  InputField* old = focus_.get();
  if (old == field) return;
  // Switched before EndEdit runs, so code called from there already sees the new focus.
  focus_.reset(field);
  if (old) old->EndEdit();
}

void EventSystem::Process(Engine& engine, const Input& input) {
  // Records are handled in order, so a press and release within one frame still make a click. A
  // drag, once marked, lasts until the release even if the pointer comes back.
  for (const PointerRecord& ev : input.pointerEvents()) {
    if (ev.action == PointerAction::Down)
      PointerDown(engine, ev.position);
    else if (ev.action == PointerAction::Up)
      PointerUp(engine, ev.position);
    else if (pressing_ && Vec2::Distance(ev.position, pressPosition_) > kDragThreshold)
      dragging_ = true;
  }
}

void EventSystem::PointerDown(Engine& engine, Vec2 px) {
  pressing_ = true;
  dragging_ = false;
  pressPosition_ = px;
  Graphic* hit = Raycast(px);
  Component* handler = hit ? HandlerFor(hit->gameObject()) : nullptr;
  // A press anywhere but the field being edited ends its editing.
  if (focus_ && focus_.get() != handler) SetFocus(nullptr);
  pressed_.reset(handler);
  // A graphic without a handler still covers the board: any UI hit rules out a Clickable.
  pressedClickable_.reset(hit ? nullptr : ClickableAt(engine, px));
  if (auto* h = dynamic_cast<PointerHandler*>(handler))
    h->OnPointerDown({px, px, Input::mouseDelta(), false});
}

void EventSystem::PointerUp(Engine& engine, Vec2 px) {
  // Built before the flags are cleared on the next line, or the handler would never learn of a
  // drag.
  PointerEventData data{px, pressPosition_, Input::mouseDelta(), dragging_};
  pressing_ = dragging_ = false;
  Component* handler = pressed_.get();
  pressed_.reset();
  Clickable* clickable = pressedClickable_.get();
  pressedClickable_.reset();
  if (auto* h = dynamic_cast<PointerHandler*>(handler)) {
    // Sent wherever the release happens. The raycast comes after it, so the click is judged on the
    // UI as this call left it.
    h->OnPointerUp(data);
    Graphic* hit = Raycast(px);
    // Still there and still under the pointer: a click.
    if (hit && HandlerFor(hit->gameObject()) == handler && handler->isActiveAndEnabled())
      h->OnPointerClick(data);
    return;
  }
  // The release must also be clear of UI and find the same Clickable. A drag in between doesn't
  // cancel the click.
  if (clickable && !Raycast(px) && ClickableAt(engine, px) == clickable) clickable->Press();
}

void UiSystem::OnPreUpdate() {
  Engine* e = Engine::Current();
  Input* in = e ? e->Get<Input>() : nullptr;
  if (e && in) events.Process(*e, *in);
}

}  // namespace eng
