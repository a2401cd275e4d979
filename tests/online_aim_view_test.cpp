// The opponent's aim on the watching device: while the player on turn holds an armed pull, the
// other device shows his dotted path where his own device draws it, and hides it with the shot.
#include <gtest/gtest.h>

#include <cmath>

#include <optional>
#include <string>
#include <vector>

#include "support/TwoDevices.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::TwoDevices;

constexpr int kDots = 20;

std::vector<std::string> DotItems() {
  std::vector<std::string> items;
  for (int i = 0; i < kDots; ++i) items.push_back("shown:Dot (" + std::to_string(i) + ")");
  return items;
}

// Both devices run the same stretch of real time: a device runs frames only while it has a command.
void RunBoth(Device& a, Device& b, double seconds) {
  a.Send(json{{"seconds", seconds}});
  b.Send(json{{"seconds", seconds}});
  a.Dump({"scene"});
  b.Dump({"scene"});
}

TEST(OnlineAimView, TheWatcherSeesTheArmedAimWhereTheShooterDrawsItAndLosesItWithTheShot) {
  TwoDevices rooms;
  ASSERT_TRUE(rooms.ready()) << rooms.error();
  // The master makes the room; the draw of his seed lets him move first, from the bottom.
  Device* master = rooms.Add(DeviceOptions{1, "CarromOnlineQuick", ""});
  ASSERT_NE(master, nullptr) << rooms.error();
  master->Send(json{{"realtime", true}});
  ASSERT_EQ(master->Until({{"text:MatchmakingManager.searchingText", "*"}}, 15).value("until", false), true);
  master->Send(json{{"seconds", 0.5}});
  Device* joiner = rooms.Add(DeviceOptions{2, "CarromOnlineQuick", ""});
  ASSERT_NE(joiner, nullptr) << rooms.error();
  joiner->Send(json{{"realtime", true}});
  for (Device* d : {master, joiner}) d->Send(json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", 20}});
  for (Device* d : {master, joiner}) {
    std::optional<json> answer = d->ReadLine(35);
    ASSERT_TRUE(answer && answer->value("until", false)) << d->name << "\n" << rooms.Tails();
  }
  RunBoth(*master, *joiner, 2.5);  // the turn message and the striker's glide in

  // Slide a little, then pull back and hold: the aim is armed, nothing is let go.
  for (const json& c : {json{{"pointer", "down"}, {"world", {0, -3.17}}}, json{{"seconds", 0.1}},
                        json{{"pointer", "move"}, {"world", {0.6, -3.17}}}, json{{"seconds", 0.1}},
                        json{{"pointer", "up"}, {"world", {0.6, -3.17}}}, json{{"seconds", 0.1}},
                        json{{"pointer", "down"}, {"world", {0.6, -1.741}}}, json{{"seconds", 0.1}},
                        json{{"pointer", "move"}, {"world", {0.45, -2.3}}}, json{{"seconds", 0.1}},
                        json{{"pointer", "move"}, {"world", {0.3, -2.5}}}})
    master->Send(c);
  // The shooter holds still; the watcher's copy follows within moments (the positions stream).
  auto same = [](const json& x, const json& y) {
    for (const std::string& item : DotItems()) {
      if (x[item].size() != 1u || y[item].size() != 1u) return false;
      const json& a = x[item][0]["world"];
      const json& b = y[item][0]["world"];
      if (std::fabs(a[0].get<double>() - b[0].get<double>()) > 1e-4 ||
          std::fabs(a[1].get<double>() - b[1].get<double>()) > 1e-4)
        return false;
    }
    return true;
  };
  json own, seen;
  for (int i = 0; i < 20; ++i) {
    RunBoth(*master, *joiner, 0.25);
    own = master->Dump(DotItems());
    seen = joiner->Dump(DotItems());
    if (same(own, seen)) break;
  }
  EXPECT_EQ(joiner->Dump({"active:Trajectory Dots(Clone)"})["active:Trajectory Dots(Clone)"], true);
  for (const std::string& item : DotItems()) {
    ASSERT_EQ(own[item].size(), 1u) << "the shooter does not show " << item << ": " << own.dump();
    ASSERT_EQ(seen[item].size(), 1u) << "the watcher does not show " << item << ": " << seen.dump();
    const json& a = own[item][0]["world"];
    const json& b = seen[item][0]["world"];
    EXPECT_NEAR(a[0].get<double>(), b[0].get<double>(), 1e-4) << item;
    EXPECT_NEAR(a[1].get<double>(), b[1].get<double>(), 1e-4) << item;
  }
  // The path leads away from the pull, up the board, on both.
  EXPECT_GT(own["shown:Dot (19)"][0]["world"][1].get<double>(), own["shown:Dot (0)"][0]["world"][1].get<double>());
  // On the turned board of the watcher it comes towards him, from the top of his screen.
  EXPECT_GT(seen["shown:Dot (19)"][0]["screen"][1].get<double>(), seen["shown:Dot (0)"][0]["screen"][1].get<double>());

  // Let go: the shot hides the path on both devices.
  master->Send(json{{"pointer", "up"}, {"world", {0.3, -2.5}}});
  RunBoth(*master, *joiner, 0.6);
  EXPECT_EQ(master->Dump({"active:Trajectory Dots"})["active:Trajectory Dots"], false);
  EXPECT_EQ(joiner->Dump({"active:Trajectory Dots(Clone)"})["active:Trajectory Dots(Clone)"], false);
}

}  // namespace
}  // namespace kel
