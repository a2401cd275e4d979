#pragma once
#include <iosfwd>
#include <string>

namespace kel {

class Game;

// Runs the headless script: JSON lines, one command a line, each dump printed as one JSON line
// on `out`. A bad line (not JSON, an unknown command, a name that finds nothing) prints a clear
// error with its line number on `err`, and the script goes on. Returns the number of bad lines.
int RunHeadlessScript(Game& game, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace kel
