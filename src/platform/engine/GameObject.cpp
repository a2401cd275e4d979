/*
 * Keeps a tree of objects and turns changes in it into wake and disable calls on components.
 * SetActive and SetParent both note the hierarchy state first, make their change, then let
 * PropagateActive compare old and new. Attach feeds new components into the same wake path through
 * the engine.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace eng {

GameObject::GameObject(Engine* engine, std::string n) : name(std::move(n)), engine_(engine) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void GameObject::SetActive(bool on) {
  if (active_ == on) return;
  bool was = activeInHierarchy();
  active_ = on;
  PropagateActive(was);
}

// Wakes or disables the components below this object whose hierarchy state changed.
void GameObject::PropagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  // An object switched on under an inactive parent is inactive before and after, so nothing below
  // it is told.
  if (now == wasActive) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (now) {
      engine_->WakeComponent(c);
    } else if (c->enabledCalled_) {
      // Cleared before the callback, so a nested pass started from OnDisable does not disable this
      // component twice.
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    GameObject* ch = children_[i];
    // A child that is itself switched off was inactive before and still is, so its subtree is
    // skipped.
    if (ch->active_) ch->PropagateActive(wasActive);
  }
}

void GameObject::SetParent(GameObject* newParent) {
  if (newParent == parent_ || newParent == this) return;
  // Must be read before the links change, because it walks parent_.
  bool was = activeInHierarchy();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  PropagateActive(was);
}

GameObject* GameObject::GetChild(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return children_[static_cast<size_t>(i)];
}

int GameObject::siblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void GameObject::SetAsLastSibling() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  sib.push_back(this);
}

// A match anywhere under the first child wins over a second child of that name.
GameObject* GameObject::FindChild(const std::string& childName) const {
  for (auto* ch : children_) {
    if (ch->name == childName) return ch;
    if (auto* f = ch->FindChild(childName)) return f;
  }
  return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  // While the engine is building, waking is put off by queueing; on an inactive object the
  // component waits for PropagateActive.
  if (engine_->buildDepth_ > 0) engine_->pendingWake_.push_back(raw);
  else if (activeInHierarchy()) engine_->WakeComponent(raw);
}

bool GameObject::AnswersTo(const std::string& n) const {
  if (name == n) return true;
  for (auto& a : aliases)
    if (a == n) return true;
  return false;
}

}  // namespace eng
