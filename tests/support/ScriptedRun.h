#pragma once
// Runs the real `kelvara` program headless on a script, in a temporary folder of its own per test:
// the shared fixture of the tests that play the game the way a player's script would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"

namespace kel::testing {

class ScriptedRun : public TestFolder {
 protected:
  // Plays `script` on this test's profile with a fixed seed and clock; returns the dumps, one
  // object per line. The run must succeed and every line must have found what it named.
  // `extraArgs` go on the command line after the usual ones (--config FILE, --app-link URL).
  std::vector<nlohmann::json> Run(const std::string& script, const std::vector<std::string>& extraArgs = {}) {
    namespace fs = std::filesystem;
    fs::path in = dir / "in.jsonl", out = dir / "out.txt", err = dir / "err.txt";
    std::ofstream(in) << script;
    std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '") + KELVARA_BINARY +
                      "' --headless --seed 7 --now 2026-12-22T10:00:00 --prefs '" +
                      (dir / "prefs.db").string() + "' --script '" + in.string() + "'";
    // Without a config of the test's own, the game gets the shipped one with no web services, so a
    // run never reaches services that happen to listen on this machine's usual ports.
    if (std::find(extraArgs.begin(), extraArgs.end(), "--config") == extraArgs.end())
      cmd += " --config " + ShellQuoted(OfflineConfig());
    for (const std::string& a : extraArgs) cmd += " " + ShellQuoted(a);
    cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    stderrText = e.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stderrText;
    // A tap or dump that found nothing is reported on stderr.
    EXPECT_EQ(stderrText.find("script line "), std::string::npos) << stderrText;
    std::vector<nlohmann::json> lines;
    std::istringstream s(o.str());
    std::string line;
    while (std::getline(s, line))
      if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  // One shell word, whatever the text holds.
  static std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  std::string stderrText;

 private:
  std::string OfflineConfig() {
    const std::filesystem::path path = dir / "offline-config.json";
    std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(in, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "config/kelvara.json is not readable";
    if (!j.is_object()) j = nlohmann::ordered_json::object();
    j["backendEndpoint"] = "";
    j["socialEndpoint"] = "";
    std::ofstream(path) << j.dump(2) << "\n";
    return path.string();
  }
};

}  // namespace kel::testing
