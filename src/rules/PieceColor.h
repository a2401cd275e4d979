#pragma once
#include <cstdint>

namespace kel {

// The colours of the board's pieces, as plain data: the rules, the board simulation and the
// piece component (PuckColor) all speak them.
struct PieceColors {
  enum Color : std::int32_t { BLACK = 0, WHITE = 1, RED = 2, STRIKER_COLOR = 3 };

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

// One object that a pocket caught: the board body (a piece, or a striker with STRIKER_COLOR),
// the pocket, and the physics step it dropped on. A shot's record keeps these in the order the
// objects dropped.
struct PocketedPiece {
  int body = -1;
  PieceColors::Color color = PieceColors::BLACK;
  int pocket = -1;
  int step = 0;
  bool operator==(const PocketedPiece&) const = default;
};

}  // namespace kel
