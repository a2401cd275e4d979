#include "mechanics/MaskScriptChildren.h"

#include "mechanics/OfflineStriker.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider2D.h"

namespace kel {

OfflineStriker* MaskScriptChildren::Owner() {
  if (!striker && gameObject()->parent()) {
    for (OfflineStriker* s : engine().FindObjectsOfType<OfflineStriker>(true))
      if (s->trajectoryDots.get() == gameObject()->parent()) {
        striker.reset(s);
        break;
      }
  }
  return striker.get();
}

void MaskScriptChildren::OnTriggerStay2D(eng::Collider2D* other) {
  if (!other || other->isTrigger() || other->gameObject()->tag == "Player") return;
  if (OfflineStriker* s = Owner()) s->collided(gameObject());
}

void MaskScriptChildren::OnTriggerExit2D(eng::Collider2D* other) {
  if (!other || other->isTrigger()) return;
  if (OfflineStriker* s = Owner()) s->uncollided(gameObject());
}

}  // namespace kel
