#pragma once
#include <memory>

namespace eng {

// Something whose end a Ref can notice: objects and components carry one.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) : token_(std::make_shared<char>(0)) {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  const std::shared_ptr<char>& lifetimeToken() const { return token_; }

 protected:
  void EndLifetime() { token_.reset(); }

 private:
  std::shared_ptr<char> token_;
};

// A handle that goes empty when what it points at is destroyed. Run-long objects hold
// these instead of raw pointers into a scene.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { reset(p); }
  template <class U>
  Ref(const Ref<U>& o) : p_(o.get()), life_(o.get() ? o.get()->lifetimeToken() : nullptr) {}

  void reset(T* p = nullptr) {
    p_ = p;
    if (p) life_ = p->lifetimeToken();
    else life_.reset();
  }
  T* get() const { return life_.expired() ? nullptr : p_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

 private:
  T* p_ = nullptr;
  std::weak_ptr<char> life_;
};

}  // namespace eng
