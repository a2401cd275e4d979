/*
 * Keeps a single process-wide host beside a reference to its owning component, and yields the host
 * only while both are set.
 */
#include "mechanics/StrikerTurnHost.h"

namespace kel {

namespace {
eng::Ref<eng::Component> registeredOwner;
StrikerTurnHost* registered = nullptr;
}  // namespace

StrikerTurnHost* StrikerTurnHost::Current() {
  if (registered && registeredOwner) return registered;
  return nullptr;
}

void StrikerTurnHost::Register(eng::Component* owner, StrikerTurnHost* host) {
  registeredOwner.reset(owner);
  registered = owner ? host : nullptr;
}

void StrikerTurnHost::Unregister(const StrikerTurnHost* host) {
  // A late Unregister from a replaced host leaves the newer one.
  if (registered != host) return;
  registered = nullptr;
  registeredOwner.reset();
}

}  // namespace kel
