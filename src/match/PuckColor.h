#pragma once
#include <cstdint>

#include "platform/engine/Component.h"

namespace kel {

// The colour of a board piece, read by whatever meets the piece through the physics (the pockets).
// Set on the piece template and never changed while the piece lives.
class PuckColor : public eng::Component {
 public:
  enum Color : std::int32_t { BLACK = 0, WHITE = 1, RED = 2, STRIKER_COLOR = 3 };

  Color suit = BLACK;

  // The enum name ("WHITE", "BLACK", ...), as the match shows it to the player.
  static const char* Name(Color c) {
    switch (c) {
      case BLACK:
        return "BLACK";
      case WHITE:
        return "WHITE";
      case RED:
        return "RED";
      case STRIKER_COLOR:
        return "STRIKER_COLOR";
    }
    return "BLACK";
  }
};

}  // namespace kel
