/*
 * Passes a component's requests on to its object and that object's engine, which holds the delayed
 * calls. Only SetEnabled and isActiveAndEnabled work before an object is attached.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace eng {

Transform& Component::transform() const { return object_->transform; }
Engine& Component::engine() const { return object_->engine(); }

void Component::SetEnabled(bool on) {
  if (on == enabled_) return;
  // The engine sets the flag and runs OnEnable or OnDisable; without an object just the flag
  // changes, and waking reads it later.
  if (object_) object_->engine().SetComponentEnabled(this, on);
  else enabled_ = on;
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy();
}

void Component::Invoke(const std::string& name, float seconds, std::function<void()> fn) {
  engine().ScheduleCall(this, name, seconds, std::move(fn));
}
void Component::CancelInvoke(const std::string& name) { engine().CancelCalls(this, &name); }
void Component::CancelInvoke() { engine().CancelCalls(this, nullptr); }
bool Component::IsInvoking(const std::string& name) const { return engine().HasCall(this, name); }

}  // namespace eng
