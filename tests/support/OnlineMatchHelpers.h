#pragma once
// Two devices in one online match, as the tests drive it: what each has logged, whose turn it is,
// a shot through the pointer (a loose one, or one aimed from a chosen spot at a chosen point), and
// the wait until the shot is judged. Both devices run together all the time: a headless device
// runs frames only while it has a command, and an idle one would miss the room's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TwoDevices.h"

namespace kel::testing {

// Everything a device has logged, kept in order, with a read mark for the lines still to come.
class LogBook {
 public:
  // Adds what the device has logged since its last "log" dump (a dump takes the lines it shows).
  void Take(Device& d) {
    nlohmann::json j = d.Dump({"log"});
    if (j.contains("log") && j["log"].is_array())
      for (const auto& l : j["log"])
        if (l.is_string()) lines_.push_back(l.get<std::string>());
  }
  // The next unread line that starts with `prefix` (the mark moves past it), or empty.
  std::string Next(const std::string& prefix) {
    for (size_t i = read_; i < lines_.size(); ++i)
      if (lines_[i].rfind(prefix, 0) == 0) {
        read_ = i + 1;
        return lines_[i];
      }
    return {};
  }
  // Some unread line starts with `prefix`.
  bool Has(const std::string& prefix) const {
    return std::any_of(lines_.begin() + static_cast<long>(read_), lines_.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // How many lines, read or not, hold `part`.
  int Count(const std::string& part) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  size_t read_ = 0;
};

// The last word of a "board hash <moment> <hex>" line.
inline std::string HashOf(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

inline constexpr const char* kTurnBegins = "CarromGameManager: this player's turn";

// The room's master (bottom of the board) and the joiner (top), both in the match scene.
class OnlineMatchPair {
 public:
  static constexpr float kBaseline = 1.741f;  // |y| of both baselines
  static constexpr float kHandleY = 3.17f;    // |y| of both slider handles

  explicit OnlineMatchPair(TwoDevices& rooms) : rooms_(rooms) {}

  Device* master = nullptr;
  Device* joiner = nullptr;

  // A random match: the master starts in `scene` and waits in its room, then the joiner comes.
  // Both are in real time. Succeeds once both show the colour they collect.
  ::testing::AssertionResult MeetInRandomRoom(DeviceOptions masterOptions, DeviceOptions joinerOptions) {
    master = rooms_.Add(masterOptions);
    if (!master) return ::testing::AssertionFailure() << rooms_.error();
    master->Send(nlohmann::json{{"realtime", true}});
    if (!master->Until({{"text:MatchmakingManager.searchingText", "*"}}, 15).value("until", false))
      return ::testing::AssertionFailure() << "the master never searched\n" << rooms_.Tails();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    joiner = rooms_.Add(joinerOptions);
    if (!joiner) return ::testing::AssertionFailure() << rooms_.error();
    joiner->Send(nlohmann::json{{"realtime", true}});
    return Meet(master, joiner);
  }

  // Two devices already on their way into one room (the master first): runs both until each shows
  // the colour it collects, that is until the match has begun on both.
  ::testing::AssertionResult Meet(Device* roomMaster, Device* roomJoiner, double seconds = 20) {
    master = roomMaster;
    joiner = roomJoiner;
    for (Device* d : {master, joiner})
      d->Send(nlohmann::json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", seconds}});
    for (Device* d : {master, joiner}) {
      std::optional<nlohmann::json> answer = d->ReadLine(seconds + 10);
      if (!answer || !answer->value("until", false))
        return ::testing::AssertionFailure() << d->name << " never saw the match begin\n" << rooms_.Tails();
    }
    return ::testing::AssertionSuccess();
  }

  Device* Other(const Device* d) const { return d == master ? joiner : master; }
  LogBook& LogOf(const Device* d) { return d == master ? masterLog_ : joinerLog_; }
  bool Bottom(const Device* d) const { return d == master; }
  float BaselineOf(const Device* d) const { return Bottom(d) ? -kBaseline : kBaseline; }

  // Runs both devices for `seconds` of real time and takes what they logged.
  void RunBoth(double seconds) {
    master->Send(nlohmann::json{{"seconds", seconds}});
    joiner->Send(nlohmann::json{{"seconds", seconds}});
    masterLog_.Take(*master);
    joinerLog_.Take(*joiner);
  }

  // Runs both until one device says its turn has begun; that device, or null.
  Device* WhoseTurn(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      RunBoth(0.25);
      if (!masterLog_.Next(kTurnBegins).empty()) return master;
      if (!joinerLog_.Next(kTurnBegins).empty()) return joiner;
    }
    return nullptr;
  }

  // The player on turn pulls his striker back and a little to the side, and lets go. A striker
  // that lies on a piece cannot go: then he slides it along his baseline, as a player would, and
  // tries again. False when no shot went.
  bool Shoot(Device* d, float side) {
    LogBook& log = LogOf(d);
    const float y = BaselineOf(d);
    const float handleY = Bottom(d) ? -kHandleY : kHandleY;
    const float back = Bottom(d) ? -1.1f : 1.1f;
    RunBoth(1.6);  // the striker glides in
    float x = 0;
    for (float next : {0.f, 0.7f, -0.7f, 1.2f, -1.2f}) {
      if (next != x) {
        Drag(d, {x, handleY}, {next, handleY}, 0.05);
        x = next;
      }
      Drag(d, {x + 0.02f, y}, {x + 0.02f + side, y + back}, 0.1);
      RunBoth(0.5);
      if (log.Has("board hash shot")) return true;
    }
    return false;
  }

  // The player on turn slides his striker to `x` on his baseline with the slider handle, presses
  // it, pulls back `pull` straight away from `target` and lets go: the shot runs at `target`.
  // Waits for the striker to stand on the baseline first (it glides in at the start of a turn and
  // back after a turn that goes on). False when no shot went within `seconds`. The start of the
  // previous shot must have been read (BoardsAgree does). With `runAfter` 0 the shooter only takes
  // a few frames after the release, enough to send the shot, and the caller runs the devices on.
  bool AimedShot(Device* d, float x, std::array<float, 2> target, float pull, double seconds = 15,
                 double runAfter = 0.5) {
    LogBook& log = LogOf(d);
    const float y = BaselineOf(d);
    const std::string handle = Bottom(d) ? "strikerMoverDown" : "strikerMoverUp";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      RunBoth(0.3);
      if (log.Has("board hash shot")) return true;
      std::optional<std::array<float, 2>> at = StrikerOf(d);
      if (!at || std::fabs((*at)[1] - y) > 1e-3f) continue;  // not on the baseline yet
      if (std::fabs((*at)[0] - x) > 1e-3f) {
        const nlohmann::json h = d->Dump({"pos:" + handle});
        if (!h.contains("pos:" + handle)) continue;
        const float hx = h["pos:" + handle][0], hy = h["pos:" + handle][1];
        Drag(d, {hx, hy}, {x, hy});
        continue;  // look again: the slide may not have taken
      }
      const float dx = target[0] - x, dy = target[1] - y, length = std::hypot(dx, dy);
      Drag(d, {x, y}, {x - dx / length * pull, y - dy / length * pull});
      if (runAfter <= 0) {
        d->Send(nlohmann::json{{"frames", 2}});
        return true;
      }
      RunBoth(runAfter);
      if (log.Has("board hash shot")) return true;
    }
    return false;
  }

  // Runs both until the shooter has judged the shot and the watcher has seen it stand still.
  bool AwaitJudgement(Device* shooter, double seconds = 30) {
    Device* watcher = Other(shooter);
    LogBook& s = LogOf(shooter);
    LogBook& w = LogOf(watcher);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      RunBoth(0.25);
      if (s.Has("board hash judged") && w.Has("board hash watched")) return true;
    }
    return false;
  }

  // After AwaitJudgement: the shot started from the same board on both devices, and the watching
  // board's own run of it ended where the shooting board's did. Reads past those lines.
  ::testing::AssertionResult BoardsAgree(Device* shooter) {
    LogBook& s = LogOf(shooter);
    LogBook& w = LogOf(Other(shooter));
    const std::string shotHere = s.Next("board hash shot"), shotThere = w.Next("board hash shot");
    if (shotHere.empty() || shotThere.empty())
      return ::testing::AssertionFailure() << "a device never logged the shot's start";
    if (HashOf(shotHere) != HashOf(shotThere))
      return ::testing::AssertionFailure()
             << "the shot started from different boards: " << shotHere << " / " << shotThere;
    const std::string judged = s.Next("board hash judged"), watched = w.Next("board hash watched");
    if (judged.empty() || watched.empty())
      return ::testing::AssertionFailure() << "the shot was never judged";
    if (HashOf(judged) != HashOf(watched))
      return ::testing::AssertionFailure()
             << "the watching board ended elsewhere than the shooting one: " << judged << " / " << watched;
    return ::testing::AssertionSuccess();
  }

  // The own striker's place on that device (its first child carries the name), or nothing.
  static std::optional<std::array<float, 2>> StrikerOf(Device* d) {
    const nlohmann::json j = d->Dump({"pos:BallMaster"});
    if (!j.contains("pos:BallMaster") || !j["pos:BallMaster"].is_array()) return std::nullopt;
    return std::array<float, 2>{j["pos:BallMaster"][0].get<float>(), j["pos:BallMaster"][1].get<float>()};
  }

  // A finger put down at `from`, drawn to `to` in two steps and lifted there (world points),
  // `pause` seconds between the steps.
  static void Drag(Device* d, std::array<float, 2> from, std::array<float, 2> to, double pause = 0.05) {
    const std::array<float, 2> mid{(from[0] + to[0]) / 2, (from[1] + to[1]) / 2};
    d->Send(nlohmann::json{{"pointer", "down"}, {"world", from}});
    d->Send(nlohmann::json{{"seconds", pause}});
    d->Send(nlohmann::json{{"pointer", "move"}, {"world", mid}});
    d->Send(nlohmann::json{{"seconds", pause}});
    d->Send(nlohmann::json{{"pointer", "move"}, {"world", to}});
    d->Send(nlohmann::json{{"seconds", pause}});
    d->Send(nlohmann::json{{"pointer", "up"}, {"world", to}});
  }

 private:
  TwoDevices& rooms_;
  LogBook masterLog_, joinerLog_;
};

}  // namespace kel::testing
