#pragma once
#include "match/PuckColor.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace kel {

// One object that fell into a pocket during the current shot: a piece, or a striker
// (STRIKER_COLOR). The shot record keeps these in pocketing order.
struct GoaledPuck {
  eng::Ref<eng::GameObject> piece;
  PuckColor::Color color = PuckColor::BLACK;

  GoaledPuck() = default;
  GoaledPuck(eng::GameObject* p, PuckColor::Color c) : piece(p), color(c) {}
};

}  // namespace kel
