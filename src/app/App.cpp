/*
 * Turns the command line into one run of the game and its exit code. Options that do not parse end
 * with 2, a failed start or an unreadable script file with 1, and a request for help with 0 before
 * any game exists. Otherwise the started game goes to the script runner or to the window loop.
 */
#include "app/App.h"

#include <SDL.h>

#include <fstream>
#include <iostream>

#include "app/Game.h"
#include "app/HeadlessScript.h"
#include "app/Options.h"
#include "app/WindowLoop.h"
#include "platform/engine/Log.h"

namespace kel {

namespace {

int RunHeadless(Game& game) {
  const std::string& path = game.options().script;
  // A dash takes the commands from standard input, so another process can feed them as it goes.
  if (path == "-") {
    RunHeadlessScript(game, std::cin, std::cout, std::cerr);
    return 0;
  }
  std::ifstream file(path);
  if (!file) {
    std::cerr << "kelvara: cannot read the script " << path << "\n";
    return 1;
  }
  RunHeadlessScript(game, file, std::cout, std::cerr);
  return 0;
}

}  // namespace

int RunApp(int argc, char** argv) {
  auto parsed = ParseOptions(argc, argv);
  if (!parsed.options) {
    std::cerr << "kelvara: " << parsed.error << "\n" << UsageText();
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  Game game(options);
  std::string error;
  if (!game.Start(&error)) {
    std::cerr << "kelvara: " << error << "\n";
    return 1;
  }
  return options.headless ? RunHeadless(game) : RunWindow(game);
}

}  // namespace kel
