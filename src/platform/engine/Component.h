#pragma once
#include <functional>
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace eng {

class GameObject;
class Engine;
class Transform;
class Collider2D;
struct Collision2D;

// Behaviour attached to a GameObject. The engine calls the lifecycle hooks:
// Awake once when the object is first active, OnEnable/OnDisable as it becomes active or
// inactive, Start before the first frame it lives in, Update every frame, FixedUpdate every
// physics step, OnDestroy when it goes.
class Component : public Lifetime {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter2D(Collider2D*) {}
  virtual void OnTriggerStay2D(Collider2D*) {}
  virtual void OnTriggerExit2D(Collider2D*) {}
  virtual void OnCollisionEnter2D(const Collision2D&) {}

  GameObject* gameObject() const { return object_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Delayed calls by name on the main loop. A delay of 0 runs in the next frame. They die
  // with this component.
  void Invoke(const std::string& name, float seconds, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();  // every pending call of this component
  bool IsInvoking(const std::string& name) const;

  template <class T>
  T* GetComponent() const;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
};

}  // namespace eng

// The template members need the whole GameObject; every user of a component gets it.
#include "platform/engine/GameObject.h"
