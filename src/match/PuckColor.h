#pragma once
#include "platform/engine/Component.h"
#include "rules/PieceColor.h"

namespace kel {

// The colour of a board piece, read by whatever meets the piece on the board (the pockets).
// Set on the piece template and never changed while the piece lives.
class PuckColor : public eng::Component, public PieceColors {
 public:
  Color suit = BLACK;
};

}  // namespace kel
