#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kel {

// The command line of `kelvara`.
struct Options {
  bool help = false;
  bool headless = false;
  std::string scene;         // empty: the game's first scene, "menu"
  std::string script = "-";  // headless: the script file, "-" for standard input
  std::optional<uint32_t> seed;
  std::optional<int64_t> nowTicks;  // the local clock fixed at this moment
  std::string prefsPath;            // empty: the user's data folder
  std::string configPath;           // empty: the shipped deployment settings
  std::string appLink;              // the address the game was opened with, as a phone hands it over
  int width = 540, height = 960;    // window (or headless frame) size in pixels
  int fps = 60;                     // headless: frames a second of game time
  // --computers: the computers' levels (0 easy, 1 medium, 2 hard, as ComputerLevel counts them).
  // One: Player 2's; two: Player 1's, then Player 2's. Empty: the menu's choice.
  std::vector<int> computers;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // set when options is empty
};

ParseResult ParseOptions(int argc, const char* const* argv);
const char* UsageText();

}  // namespace kel
