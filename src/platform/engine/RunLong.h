#pragma once
#include <functional>

#include "platform/engine/Engine.h"

namespace eng {

// The run-long object pattern: the first copy publishes itself in `instance` and survives
// scene loads; a later copy (brought by a scene loaded again) hands over what it must to the
// survivor and destroys itself. Returns true for the survivor. Call from Awake.
template <class T>
bool KeepFirstInstance(T* self, T*& instance, const std::function<void(T& survivor)>& handOver = {}) {
  if (instance && instance != self && instance->gameObject() && !instance->gameObject()->destroyPending()) {
    if (handOver) handOver(*instance);
    self->engine().Destroy(self->gameObject());
    return false;
  }
  instance = self;
  self->engine().DontDestroyOnLoad(self->gameObject());
  return true;
}

}  // namespace eng
