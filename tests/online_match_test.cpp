// The online match played by two real game processes through a real room service: both boards in
// step after every shot, the stake and the payout, the turn handed over through the master.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TwoDevices.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::TwoDevices;

constexpr float kBaseline = 1.741f;

// Everything a device has logged since the last dump, kept in order.
struct LogBook {
  std::vector<std::string> lines;
  size_t read = 0;

  void Take(Device& d) {
    json j = d.Dump({"log"});
    if (j.contains("log"))
      for (const auto& l : j["log"]) lines.push_back(l.get<std::string>());
  }
  // The next unread line that starts with `prefix`, if any.
  std::string Next(const std::string& prefix) {
    for (size_t i = read; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) {
        read = i + 1;
        return lines[i];
      }
    return {};
  }
  bool Has(const std::string& prefix) const {
    return std::any_of(lines.begin() + static_cast<long>(read), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

std::string HashOf(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

class OnlineMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rooms_.ready()) << rooms_.error();
    // The master makes the room and waits in it; the seed of its draw lets it move first.
    master_ = rooms_.Add(DeviceOptions{1, "CarromOnline", ""});
    ASSERT_NE(master_, nullptr) << rooms_.error();
    master_->Send(json{{"realtime", true}});
    ASSERT_EQ(master_->Until({{"text:MatchmakingManager.searchingText", "*"}}, 15).value("until", false), true)
        << rooms_.Tails();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    joiner_ = rooms_.Add(DeviceOptions{2, "CarromOnline", ""});
    ASSERT_NE(joiner_, nullptr) << rooms_.error();
    joiner_->Send(json{{"realtime", true}});
    // Both run at once: a device runs frames only while it has a command.
    for (Device* d : {master_, joiner_})
      d->Send(json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", 20}});
    for (Device* d : {master_, joiner_}) {
      std::optional<json> answer = d->ReadLine(30);
      ASSERT_TRUE(answer && answer->value("until", false)) << d->name << "\n" << rooms_.Tails();
    }
  }

  // Waits until one device says its turn has begun; that device, or null.
  Device* WhoseTurn(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      master_->Send(json{{"seconds", 0.25}});
      joiner_->Send(json{{"seconds", 0.25}});
      masterLog_.Take(*master_);
      joinerLog_.Take(*joiner_);
      if (!masterLog_.Next("CarromGameManager: this player's turn").empty()) return master_;
      if (!joinerLog_.Next("CarromGameManager: this player's turn").empty()) return joiner_;
    }
    return nullptr;
  }

  // Runs both devices for `seconds` of real time.
  void RunBoth(double seconds) {
    master_->Send(json{{"seconds", seconds}});
    joiner_->Send(json{{"seconds", seconds}});
    masterLog_.Take(*master_);
    joinerLog_.Take(*joiner_);
  }

  // The player on turn pulls his striker back and a little to the side, and lets go. A striker
  // that lies on a piece cannot go: then he slides it along his baseline, as a player would, and
  // tries again. False when no shot went.
  bool Shoot(Device* d, LogBook& log, float side) {
    const bool bottom = d == master_;
    const float y = bottom ? -kBaseline : kBaseline;
    const float handleY = bottom ? -3.17f : 3.17f;
    const float back = bottom ? -1.1f : 1.1f;
    RunBoth(1.6);  // the striker glides in
    float x = 0;
    for (float next : {0.f, 0.7f, -0.7f, 1.2f, -1.2f}) {
      if (next != x) {
        d->Send(json{{"pointer", "down"}, {"world", {x, handleY}}});
        d->Send(json{{"seconds", 0.1}});
        d->Send(json{{"pointer", "move"}, {"world", {next, handleY}}});
        d->Send(json{{"seconds", 0.1}});
        d->Send(json{{"pointer", "up"}, {"world", {next, handleY}}});
        x = next;
      }
      d->Send(json{{"pointer", "down"}, {"world", {x + 0.02, y}}});
      d->Send(json{{"seconds", 0.2}});
      d->Send(json{{"pointer", "move"}, {"world", {x + 0.02 + side, y + back}}});
      d->Send(json{{"seconds", 0.2}});
      d->Send(json{{"pointer", "up"}, {"world", {x + 0.02 + side, y + back}}});
      RunBoth(0.5);
      if (log.Has("board hash shot")) return true;
    }
    return false;
  }

  // Runs both until the shooter has judged and the watcher has seen the shot stand still.
  bool AwaitJudgement(LogBook& shooter, LogBook& watcher, Device* s, Device* w, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      s->Send(json{{"seconds", 0.25}});
      w->Send(json{{"seconds", 0.25}});
      shooter.Take(*s);
      watcher.Take(*w);
      if (shooter.Has("board hash judged") && watcher.Has("board hash watched")) return true;
    }
    return false;
  }

  TwoDevices rooms_;
  Device* master_ = nullptr;
  Device* joiner_ = nullptr;
  LogBook masterLog_, joinerLog_;
};

// Shots alternate through the master's hand-over; before every shot both boards hold the same
// pieces at the same places, and the watching board's own run of the shot already ends where the
// shooting board's does, so no piece has to jump when the final places arrive.
TEST_F(OnlineMatch, BothBoardsRunEveryShotAlikeAndTheTurnPassesThroughTheMaster) {
  for (Device* d : {master_, joiner_}) {
    json j = d->Dump({"pref:coins", "text:leftScoreView", "text:rightScoreView"});
    EXPECT_EQ(j["pref:coins"], 5000 - 250) << d->name << ": the stake is taken when the match begins";
    EXPECT_EQ(j["text:leftScoreView"], "0");
  }
  const json colours = master_->Dump({"text:playerPuckMessage"});
  const json joinerColours = joiner_->Dump({"text:playerPuckMessage"});
  EXPECT_NE(colours["text:playerPuckMessage"], joinerColours["text:playerPuckMessage"]);

  const float sides[] = {0.25f, -0.4f, 0.1f, 0.55f};
  std::vector<Device*> shooters;
  for (float side : sides) {
    Device* s = WhoseTurn(20);
    ASSERT_NE(s, nullptr) << "nobody's turn began\n" << rooms_.Tails();
    Device* w = s == master_ ? joiner_ : master_;
    LogBook& sl = s == master_ ? masterLog_ : joinerLog_;
    LogBook& wl = s == master_ ? joinerLog_ : masterLog_;
    shooters.push_back(s);
    ASSERT_TRUE(Shoot(s, sl, side)) << s->name << " could not shoot\n" << rooms_.Tails();
    ASSERT_TRUE(AwaitJudgement(sl, wl, s, w, 30)) << "the shot was never judged\n" << rooms_.Tails();
    const std::string shotHere = sl.Next("board hash shot"), shotThere = wl.Next("board hash shot");
    ASSERT_FALSE(shotHere.empty());
    ASSERT_FALSE(shotThere.empty());
    EXPECT_EQ(HashOf(shotHere), HashOf(shotThere)) << "the shot started from different boards";
    EXPECT_EQ(HashOf(sl.Next("board hash judged")), HashOf(wl.Next("board hash watched")))
        << "the watching board ended elsewhere than the shooting one";
  }
  // A shot that pockets nothing of the shooter's passes the turn: both players shot.
  EXPECT_NE(std::find(shooters.begin(), shooters.end(), joiner_), shooters.end());
  EXPECT_NE(std::find(shooters.begin(), shooters.end(), master_), shooters.end());

  // Both devices show the same score.
  const json a = master_->Dump({"text:leftScoreView", "text:rightScoreView"});
  const json b = joiner_->Dump({"text:leftScoreView", "text:rightScoreView"});
  EXPECT_EQ(a["text:leftScoreView"], b["text:rightScoreView"]);
  EXPECT_EQ(a["text:rightScoreView"], b["text:leftScoreView"]);
}

// The opponent leaving mid-match makes the one who stays the winner, paid twice the stake in a
// random match; experience on the winner's side.
TEST_F(OnlineMatch, TheOneWhoStaysWinsWhenTheOtherLeaves) {
  joiner_->process().Kill();
  json j = master_->Until({{"active:gameOverPanel", true}}, 20);
  ASSERT_EQ(j.value("until", false), true) << rooms_.Tails();
  master_->Send(json{{"seconds", 0.5}});
  j = master_->Dump({"pref:coins", "log"});
  EXPECT_EQ(j["pref:coins"], 5000 - 250 + 2 * 250);
  bool won = false;
  for (const auto& l : j["log"]) won = won || l.get<std::string>().find("game over, won") != std::string::npos;
  EXPECT_TRUE(won);
}

}  // namespace
}  // namespace kel
