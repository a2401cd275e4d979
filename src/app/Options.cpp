/*
 * Turns the command line into an Options value or a single error message, and holds the help text.
 * ParseOptions walks the arguments once from left to right. An option takes its value either after
 * an equals sign or from the next argument, and the first bad one ends the walk with its message
 * and no options. Numbers go through ParseNumber and computer levels through ComputerLevelNumber.
 * A repeated option overwrites what the earlier one set, and nothing is printed here, so the
 * caller decides what to do with the result.
 */
#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/time/LocalClock.h"

namespace kel {

const char* UsageText() {
  return "Usage: kelvara [options]\n"
         "  --scene NAME      open this scene first (menu, CarromOffline, CarromOnline, CarromMasterStrike,\n"
         "                    CarromHelp); the game opens on \"menu\"\n"
         "  --headless        run without a window, driven by a script of JSON lines\n"
         "  --script FILE|-   the headless script (default: standard input)\n"
         "  --seed N          seed the random numbers (scripts and tests replay exactly)\n"
         "  --now ISO-TIME    fix the local clock, e.g. 2026-12-22T10:00:00\n"
         "  --prefs FILE      keep the stored settings in FILE instead of the user's data folder\n"
         "  --config FILE     read the deployment settings from FILE instead of config/kelvara.json\n"
         "  --app-link URL    the address the game was opened with (an invitation's link)\n"
         "  --size WxH        window or headless frame size in pixels (default 540x960)\n"
         "  --fps N           headless: frames a second of game time (default 60; the board's\n"
         "                    physics steps 50 times a second whatever the frame rate)\n"
         "  --computers LEVEL[,LEVEL]\n"
         "                    a match against the computer (easy, medium or hard): one level is\n"
         "                    Player 2's, two are Player 1's and Player 2's (computer against computer)\n"
         "  --help            show this text\n";
}

namespace {

// The end pointer must reach the end of the text, so "12x" fails, and so do " 12" and "+12", as
// from_chars skips no blanks and takes no plus sign. A value too large for T fails too, and "-1"
// fails for the unsigned seed.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// "easy", "medium" or "hard" as a ComputerLevel's number; -1 for anything else.
int ComputerLevelNumber(const std::string& s) {
  if (s == "easy") return 0;
  if (s == "medium") return 1;
  if (s == "hard") return 2;
  return -1;
}

}  // namespace

ParseResult ParseOptions(int argc, const char* const* argv) {
  Options o;
  auto fail = [](std::string e) { return ParseResult{std::nullopt, std::move(e)}; };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    auto eq = a.find('=');
    // Only a word that starts with two dashes is split, and at its first equals sign, so later
    // ones stay in the value: "--app-link=a?b=c" gives "a?b=c".
    bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    // Moves i onto the next argument when there is no inline value, so the loop does not read that
    // argument as an option of its own. False means the line ended first.
    auto need = [&](std::string& out) -> bool {
      if (inlineValue) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--scene") {
      if (!need(v) || v.empty()) return fail("--scene needs a scene name");
      o.scene = v;
    } else if (a == "--script") {
      if (!need(v) || v.empty()) return fail("--script needs a file name or -");
      o.script = v;
    } else if (a == "--seed") {
      uint32_t seed = 0;
      if (!need(v) || !ParseNumber(v, seed)) return fail("--seed needs a whole number from 0 to 4294967295");
      o.seed = seed;
    } else if (a == "--now") {
      if (!need(v)) return fail("--now needs a local time such as 2026-12-22T10:00:00");
      auto r = eng::ParseIsoLocal(v);
      if (!r.ticks) return fail("--now " + v + ": " + r.error);
      o.nowTicks = r.ticks;
    } else if (a == "--prefs") {
      if (!need(v) || v.empty()) return fail("--prefs needs a file name");
      o.prefsPath = v;
    } else if (a == "--config") {
      if (!need(v) || v.empty()) return fail("--config needs a file name");
      o.configPath = v;
    } else if (a == "--app-link") {
      if (!need(v) || v.empty()) return fail("--app-link needs an address");
      o.appLink = v;
    } else if (a == "--computers") {
      const char* usage = "--computers needs one or two levels of easy, medium, hard, e.g. hard,easy";
      if (!need(v)) return fail(usage);
      o.computers.clear();
      // The test is "<=" so that an empty last field is still seen and refused, as in "hard,". For
      // "hard,easy" the fields start at 0 and 5, and the clamped comma at 9 then moves from to 10,
      // which ends the loop.
      for (size_t from = 0; from <= v.size();) {
        const size_t comma = std::min(v.find(',', from), v.size());
        const int level = ComputerLevelNumber(v.substr(from, comma - from));
        if (level < 0) return fail(usage);
        o.computers.push_back(level);
        from = comma + 1;
      }
      if (o.computers.size() > 2) return fail(usage);
    } else if (a == "--fps") {
      int fps = 0;
      if (!need(v) || !ParseNumber(v, fps) || fps < 1 || fps > 1000)
        return fail("--fps needs frames a second from 1 to 1000");
      o.fps = fps;
    } else if (a == "--size") {
      auto x = need(v) ? v.find('x') : std::string::npos;
      int w = 0, h = 0;
      // The missing "x" has to be tested first: npos + 1 wraps to 0, so "540" would otherwise be
      // read as both width and height.
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 8192 || h > 8192)
        return fail("--size needs WIDTHxHEIGHT in pixels, e.g. 540x960");
      o.width = w;
      o.height = h;
    } else {
      // Takes argv[i] rather than a, so the message shows the argument as typed, with its inline
      // value.
      return fail("unknown option " + std::string(argv[i]));
    }
  }
  return {o, ""};
}

}  // namespace kel
