/*
 * Keeps the win and loss counts against the computer in the device's preferences, one pair of keys
 * per level, and words the level and opponent names. Loading and recording share one mapping from
 * level to keys, so they work on the same counts.
 */
#include "profile/ComputerRecord.h"

#include "platform/store/Prefs.h"
#include "profile/Balance.h"
#include "profile/StoredKeys.h"

namespace kel {
namespace {

struct RecordKeys {
  const char* wins;
  const char* losses;
};

RecordKeys KeysOf(ComputerLevel level) {
  switch (level) {
    case COMPUTER_EASY:
      return {keys::COMPUTER_EASY_WINS, keys::COMPUTER_EASY_LOSSES};
    case COMPUTER_HARD:
      return {keys::COMPUTER_HARD_WINS, keys::COMPUTER_HARD_LOSSES};
    // A value outside the enum counts as medium, here as in ComputerLevelName, so record and label
    // agree.
    case COMPUTER_MEDIUM:
    default:
      return {keys::COMPUTER_MEDIUM_WINS, keys::COMPUTER_MEDIUM_LOSSES};
  }
}

}  // namespace

const char* ComputerLevelName(ComputerLevel level) {
  switch (level) {
    case COMPUTER_EASY:
      return "Easy";
    case COMPUTER_HARD:
      return "Hard";
    case COMPUTER_MEDIUM:
    default:
      return "Medium";
  }
}

std::string ComputerPlayerName(ComputerLevel level) {
  return std::string("Computer (") + ComputerLevelName(level) + ")";
}

ComputerRecord LoadComputerRecord(ComputerLevel level) {
  const RecordKeys k = KeysOf(level);
  // A stored count that went negative (a damaged file) reads as none.
  return {std::max(0, eng::Prefs::GetInt(k.wins, 0)), std::max(0, eng::Prefs::GetInt(k.losses, 0))};
}

void RecordComputerMatch(ComputerLevel level, bool playerWon) {
  const RecordKeys k = KeysOf(level);
  const char* key = playerWon ? k.wins : k.losses;
  eng::PrefsBatch batch;
  // A negative stored count restarts from zero, so -3 becomes 1, and a count at INT_MAX stays
  // there.
  eng::Prefs::SetInt(key, AddClamped(std::max(0, eng::Prefs::GetInt(key, 0)), 1));
}

}  // namespace kel
