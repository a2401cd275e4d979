#pragma once
#include <string>

#include "shell/LevelManager.h"

namespace kel {

// The player's wins and losses against the computer at one level, as stored on this device.
struct ComputerRecord {
  int wins = 0;
  int losses = 0;
};

// The level's name as the game shows it: "Easy", "Medium", "Hard".
const char* ComputerLevelName(ComputerLevel level);
// The computer's name in a match at that level: "Computer (Hard)".
std::string ComputerPlayerName(ComputerLevel level);

ComputerRecord LoadComputerRecord(ComputerLevel level);
// Adds one finished match to the level's record (both keys in one write).
void RecordComputerMatch(ComputerLevel level, bool playerWon);

}  // namespace kel
