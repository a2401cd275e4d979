#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace eng {

// Live instances of one drawable kind in creation order, so the renderer walks them without
// searching every object each frame. Each instance also gets a creation number for ties.
template <class T>
class InstanceList {
 public:
  // Never freed: components may outlive static destruction in an engine held at namespace scope.
  static std::vector<T*>& items() {
    static auto* v = new std::vector<T*>();
    return *v;
  }
  static uint64_t Add(T* p) {
    static uint64_t next = 0;
    items().push_back(p);
    return next++;
  }
  static void Remove(T* p) {
    auto& v = items();
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
  }
};

}  // namespace eng
