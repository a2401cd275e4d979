#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/net/NetStream.h"

namespace kel {

// A networked piece's state stream: while this device owns the piece it writes, every tick, 1 when
// the piece shows white (0 for any other tint, the pocket's included) and whether it is out of
// play; the other device shows `disabled` for a piece that is not white on the owner's side.
// The out-of-play flag is shown, never applied to the receiving board: that board runs the same
// shot itself, and a catch taken from a peer a few frames early would make the two boards part.
class PuckMovement : public eng::Component, public eng::net::StreamObserver {
 public:
  eng::Color disabled{0.55f, 0.55f, 0.6f, 1};
  bool ownerSaysOutOfPlay = false;  // what the owner's last tick said

  void Awake() override;
  void OnSerializeView(eng::net::NetStream& stream, const eng::net::MessageInfo& info) override;
};

}  // namespace kel
