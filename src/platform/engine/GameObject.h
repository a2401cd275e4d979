/*
 * Ties together a tree of objects, the components on them and typed lookup of those components.
 * Components are owned here, while parent and child links are plain pointers that SetParent keeps
 * matched on both sides. AddComponent builds a component and passes it to Attach, which sets its
 * owner and may have it woken at once. The lookups scan components in the order they were added
 * and use dynamic_cast, so asking for a base class or interface finds its implementers.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"

namespace eng {

class Engine;

class GameObject : public Lifetime {
 public:
  GameObject(Engine* engine, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag;
  // Other names scripts and tests find this object by: "Controller.field" for each controller
  // field that refers to it, "Controller.Operation" for a button.
  std::vector<std::string> aliases;
  bool AnswersTo(const std::string& n) const;
  // Holds this object's address, so the object must stay where it was built; the deleted copy
  // operations keep to that.
  Transform transform{this};

  Engine& engine() const { return *engine_; }

  // The object's own switch; it can be true while an inactive parent keeps activeInHierarchy
  // false.
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  GameObject* parent() const { return parent_; }
  // Keeps the local transform (what scene data sets up).
  void SetParent(GameObject* newParent);
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int i) const;
  const std::vector<GameObject*>& children() const { return children_; }
  int siblingIndex() const;
  void SetAsLastSibling();
  // Depth-first search below this object, including inactive ones.
  GameObject* FindChild(const std::string& childName) const;

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    // The component may be woken inside this call, so anything it needs by then belongs in the
    // constructor arguments.
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Looks on this object first, then down each child's subtree in turn, without checking whether
  // objects are active.
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool destroyPending() const { return destroyPending_; }
  bool persistent() const { return persistent_; }

 private:
  friend class Engine;
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool wasActive);

  Engine* engine_;
  bool active_ = true;
  bool destroyPending_ = false;
  bool persistent_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Defined here because the body needs GameObject's full definition.
template <class T>
T* Component::GetComponent() const {
  return object_ ? object_->GetComponent<T>() : nullptr;
}

}  // namespace eng
