/*
 * Streams a piece's tint and out-of-play state from its owner to the other device, one method
 * serving both directions once Awake has registered it with the view.
 */
#include "mechanics/PuckMovement.h"

#include "mechanics/BoardBody.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/render/SpriteRenderer.h"

namespace kel {

void PuckMovement::Awake() {
  if (auto* view = GetComponent<eng::net::NetworkView>()) view->Observe(this);
}

void PuckMovement::OnSerializeView(eng::net::NetStream& stream, const eng::net::MessageInfo&) {
  auto* sprite = GetComponent<eng::SpriteRenderer>();
  if (!sprite) return;
  const BoardBody* body = GetComponent<BoardBody>();
  if (stream.isWriting()) {
    eng::Log::Debug("IsWriting ", gameObject()->name);
    stream.SendNext(static_cast<int32_t>(sprite->color == eng::Color::White() ? 1 : 0));
    // A piece gliding back is neither solid nor in play, so it counts as out of play until it
    // lands.
    stream.SendNext(body && body->valid() && (!body->inPlay() || !body->solid()));
    return;
  }
  eng::Log::Debug("Reading ", gameObject()->name);
  int32_t white = 0;
  bool outOfPlay = false;
  // Read in the order written, and into locals, so a failed read leaves tint and flag as they
  // were.
  if (!stream.ReceiveNext(white) || !stream.ReceiveNext(outOfPlay)) return;
  sprite->color = white == 1 ? eng::Color::White() : disabled;
  ownerSaysOutOfPlay = outOfPlay;
}

}  // namespace kel
