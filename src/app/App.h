#pragma once

namespace kel {

// The program: parses the command line, then runs the game in a window or headless.
// Returns the process exit code (2 for a bad command line).
int RunApp(int argc, char** argv);

}  // namespace kel
