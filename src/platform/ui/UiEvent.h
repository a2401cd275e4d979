#pragma once
#include <functional>
#include <vector>

namespace eng {

// A list of listeners called in the order they were added.
template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener fn) { listeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t size() const { return listeners_.size(); }
  void Invoke(Args... args) const {
    // A listener may add or clear listeners: run the list as it was.
    auto copy = listeners_;
    for (auto& fn : copy)
      if (fn) fn(args...);
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace eng
