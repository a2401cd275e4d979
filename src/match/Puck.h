#pragma once
#include "match/PuckColor.h"
#include "platform/engine/Ref.h"
#include "mechanics/BoardBody.h"

namespace kel {

// The controller's record of one piece on the board. It does not own the piece: the handles go
// empty when the piece object ends.
struct Puck {
  // The piece's network view in the networked match; empty (and unused) on a shared device.
  eng::Ref<eng::Component> view;
  eng::Ref<BoardBody> body;
  eng::Ref<PuckColor> puckcolor;
  bool networked = false;

  Puck(BoardBody* b, PuckColor* c) : body(b), puckcolor(c) {}
  Puck(eng::Component* v, BoardBody* b, PuckColor* c)
      : view(v), body(b), puckcolor(c), networked(true) {}

  // Whether the record still counts: the networked match keeps records of pieces destroyed over
  // the network, and every reader skips them.
  bool present() const {
    return networked ? static_cast<bool>(view) && puckcolor : static_cast<bool>(puckcolor);
  }
  eng::GameObject* piece() const { return puckcolor ? puckcolor->gameObject() : nullptr; }
};

}  // namespace kel
