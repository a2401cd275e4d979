#pragma once
#include <string>

namespace kel {

// The result of the foul test.
struct Foul {
  int playerCoinsCount = 0;    // the striking player's pieces on the board, this shot's included
  int opponentCoinsCount = 0;  // the same for the other player
  bool isFoul = false;
  std::string message;  // a short reason; the players see the foul-detail text instead

  Foul() = default;
  Foul(int player, int opponent, bool foul, std::string why)
      : playerCoinsCount(player), opponentCoinsCount(opponent), isFoul(foul), message(std::move(why)) {}
};

}  // namespace kel
