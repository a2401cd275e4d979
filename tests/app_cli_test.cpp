// Runs the real `kelvara` program: flags, exit codes and the headless script end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFolder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// exitCode is the program's own status from 0 to 255, or -1 when no normal exit was seen, so -1
// can't be mistaken for a real code.
struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Expects one JSON value per non-empty line. json::parse throws on anything else, so stray text on
// standard output fails the test instead of being skipped.
std::vector<json> JsonLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line))
    if (!line.empty()) lines.push_back(json::parse(line));
  return lines;
}

// All runs of one test share the files in dir. RunKelvara reads the output back into strings
// before it returns, so a second run may overwrite out.txt and err.txt without changing an earlier
// RunResult.
class Cli : public kel::testing::TestFolder {
 protected:
  // Runs kelvara with args, feeding `input` to its standard input.
  RunResult RunKelvara(const std::string& args, const std::string& input = "") {
    fs::path in = dir / "in.txt", out = dir / "out.txt", err = dir / "err.txt";
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the shell opens the file.
    std::ofstream(in) << input;
    // The dummy drivers let SDL start without a display or sound device. Paths are quoted here,
    // but args goes in as it is and is split by the shell, so callers quote their own paths.
    std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '") + KELVARA_BINARY + "' " +
                      args + " <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    // A program killed by a signal can show up as -1 or as the shell's 128 plus the signal number.
    // Neither is 0, so checks for success still fail.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream o, e;
    // Inserting an empty file sets the fail bit on the string stream, but str() still returns
    // empty text, which is what a silent run should give.
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
  }
  // The script comes from standard input and the seed is fixed. The preferences file lies in the
  // test's own folder, so a second run in the same test finds what the first one stored.
  std::string Headless(const std::string& extra = "") {
    return "--headless --script - --seed 1 --prefs '" + (dir / "prefs.db").string() + "' " + extra;
  }
};

// Help is an ordinary success on standard output, while a refused flag is named on standard error
// and gives exit code 2.
TEST_F(Cli, HelpListsTheFlagsAndUnknownFlagsExitWithTwo) {
  auto help = RunKelvara("--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* flag : {"--scene", "--headless", "--script", "--seed", "--now", "--prefs", "--config"})
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;

  auto bad = RunKelvara("--no-such-flag");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--no-such-flag"), std::string::npos) << bad.err;
}

TEST_F(Cli, ScriptWritesPrefsAdvancesAndDumps) {
  auto r = RunKelvara(Headless("--now 2026-12-22T10:00:00"),
                      "{\"prefs\": {\"coins\": 100, \"name\": \"Ann\"}}\n"
                      "{\"frames\": 3}\n"
                      "{\"dump\": [\"scene\", \"pref:coins\", \"pref:name\", \"pref:gems\"]}\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = JsonLines(r.out);
  // Of the three commands only dump prints a line; prefs and frames leave standard output empty.
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0]["scene"], "menu");
  EXPECT_EQ(lines[0]["pref:coins"], 100);
  EXPECT_EQ(lines[0]["pref:name"], "Ann");
  EXPECT_TRUE(lines[0]["pref:gems"].is_null());

  // The values were stored: a second run sees them.
  auto again = RunKelvara(Headless(), "{\"dump\": [\"pref:coins\"]}\n");
  ASSERT_EQ(JsonLines(again.out).size(), 1u) << again.err;
  EXPECT_EQ(JsonLines(again.out)[0]["pref:coins"], 100);
}

TEST_F(Cli, BadLinesAreReportedWithTheirNumberAndTheScriptGoesOn) {
  auto r = RunKelvara(Headless(),
                      "{\"frames\": 1}\n"
                      "not json\n"
                      "{\"jump\": 3}\n"
                      "{\"tap\": \"NoSuchButton\"}\n"
                      "{\"load\": \"NoSuchScene\"}\n"
                      "{\"dump\": [\"scene\"]}\n");
  EXPECT_EQ(r.exitCode, 0);
  for (const char* expected :
       {"line 2", "line 3", "unknown command jump", "line 4", "NoSuchButton", "line 5"})
    EXPECT_NE(r.err.find(expected), std::string::npos) << expected << " in\n" << r.err;
  auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["scene"], "menu");
}

// A wait that runs out of time is a result, not an error: it prints a line with until set to false
// and the script goes on to the next command.
TEST_F(Cli, UntilWaitsForEveryItemAndReportsWhatItLastRead) {
  auto r = RunKelvara(Headless(),
                      "{\"prefs\": {\"coins\": 100, \"name\": \"Ann\"}}\n"
                      // Met at once: a number equals its JSON value, \"*\" any non-empty text.
                      "{\"until\": {\"scene\": \"menu\", \"pref:coins\": 100.0, \"pref:name\": \"*\"}, "
                      "\"seconds\": 5}\n"
                      // Never met: a missing key is no text, an object that is not there reads null.
                      "{\"until\": {\"pref:gems\": \"*\", \"active:NoSuchPanel\": true, \"pref:coins\": 100}, "
                      "\"seconds\": 0.2}\n"
                      "{\"until\": {\"pref:name\": \"Bo\"}, \"seconds\": 0.2}\n"
                      // Items that take what they read, and a wait without a bound, are refused.
                      "{\"until\": {\"sounds\": []}, \"seconds\": 1}\n"
                      "{\"until\": {\"scene\": \"menu\"}}\n"
                      "{\"dump\": [\"scene\"]}\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out << r.err;
  EXPECT_EQ(lines[0], json({{"until", true}, {"scene", "menu"}, {"pref:coins", 100}, {"pref:name", "Ann"}}));
  // The report of an unmet wait also holds the item that did match, coins at 100, so a reader can
  // tell which items held it back.
  EXPECT_EQ(lines[1],
            json({{"until", false}, {"pref:gems", nullptr}, {"active:NoSuchPanel", nullptr}, {"pref:coins", 100}}));
  EXPECT_EQ(lines[2], json({{"until", false}, {"pref:name", "Ann"}}));
  EXPECT_EQ(lines[3]["scene"], "menu");
  for (const char* expected : {"line 5", "sounds", "line 6", "\"seconds\""})
    EXPECT_NE(r.err.find(expected), std::string::npos) << expected << " in\n" << r.err;
}

TEST_F(Cli, RealtimeFramesKeepToTheWallClock) {
  // 30 frames of 1/60 s take half a second of wall time in real time, however fast the machine.
  const auto started = std::chrono::steady_clock::now();
  auto r = RunKelvara(Headless(), "{\"realtime\": true}\n{\"frames\": 30}\n{\"realtime\": false}\n"
                                  "{\"realtime\": \"yes\"}\n{\"frames\": 600}\n{\"dump\": [\"scene\"]}\n");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The measured time also covers program start and the 600 later frames, so only a lower bound is
  // fixed: 30 frames / 60 per second = 0.5 s.
  EXPECT_GE(wall, 0.5);
  EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"realtime\" needs true or false"), std::string::npos) << r.err;
  ASSERT_EQ(JsonLines(r.out).size(), 1u) << r.out;
}

TEST_F(Cli, ScreenshotOfTheFirstSceneIsARealPicture) {
  fs::path png = dir / "menu.png";
  auto r = RunKelvara(Headless(), "{\"frames\": 2}\n{\"screenshot\": \"" + png.string() + "\"}\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::exists(png)) << r.err;
  std::ifstream f(png, std::ios::binary);
  // Zeroed first, so a file shorter than eight bytes leaves zeros and fails the comparison. The
  // letters PNG are bytes 1 to 3 of the signature, after one non-text byte.
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_GT(fs::file_size(png), 2000u);  // a blank frame compresses to a few hundred bytes
}

TEST_F(Cli, MalformedDeploymentSettingsStopTheGameNamingTheLine) {
  fs::path config = dir / "bad.json";
  std::ofstream(config) << "{\n  \"version\": \"1.6\",\n  \"SHARE_URL\": ,\n}\n";
  auto r = RunKelvara(Headless("--config '" + config.string() + "'"), "");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
}

}  // namespace
