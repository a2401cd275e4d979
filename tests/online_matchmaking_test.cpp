// Two (or three) real game processes meeting in a real kelvara-rooms on loopback, scripted in real
// time: random matches, private rooms by code, and a room service that cannot be reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/TwoDevices.h"

namespace {

using kel::testing::Device;
using kel::testing::DeviceOptions;
using kel::testing::TwoDevices;
using nlohmann::json;

constexpr double kWait = 15;  // seconds: far more than loopback ever needs

bool Contains(const json& list, const std::string& what) {
  return list.is_array() && std::find(list.begin(), list.end(), what) != list.end();
}

// Some log line holds `what`.
bool Logged(const json& log, const std::string& what) {
  return log.is_array() && std::any_of(log.begin(), log.end(), [&](const json& l) {
           return l.is_string() && l.get<std::string>().find(what) != std::string::npos;
         });
}

// A player with a name and enough coins for any city; on the menu, the menu again so that it
// shows them.
void Profile(Device& d, const std::string& name, bool onMenu = true) {
  d.Send(json{{"prefs", {{"name", name}, {"coins", 100000}, {"show_help", 0}}}});
  if (!onMenu) return;
  d.Send(R"({"load": "menu"})");
  d.Send(R"({"frames": 5})");  // the home screen comes up on the first frame of the scene
}

// The player's way to a random match: the multiplayer screen and a city's card.
void PlayRandomIn(Device& d, int city) {
  d.Send(R"({"tap": "OnMultiplyerClicked"})");
  d.Send(json{{"tap", "OnPlayGameClicked:" + std::to_string(city)}});
}

// Searching in a room of its own: the fallback button comes up a moment after a room is entered.
const json kWaitingInARoom = {
    {"scene", "CarromOnline"}, {"active:playOffline", true}, {"active:playerSearchingAnim", true}};
// The match has its two players: the search is over on this device.
const json kMatched = {{"active:playerSearchingAnim", false}, {"active:searchingPanel", false}};

// Both devices are through with the search; returns what each reported (sounds and log taken).
struct Met {
  json first, second;
};
Met ExpectMet(Device& first, Device& second) {
  const json joined = second.Until(kMatched, kWait);
  EXPECT_EQ(joined["until"], true) << second.name << ": " << joined.dump();
  const json master = first.Until(kMatched, kWait);
  EXPECT_EQ(master["until"], true) << first.name << ": " << master.dump();
  Met met;
  for (Device* d : {&first, &second}) {
    const json seen = d->Dump({"sounds", "log", "active:shareRoomIdPanel", "active:disconnectedPanel"});
    EXPECT_TRUE(Contains(seen["sounds"], "player_joined")) << d->name << ": " << seen["sounds"].dump();
    EXPECT_EQ(seen["active:shareRoomIdPanel"], false) << d->name;
    EXPECT_EQ(seen["active:disconnectedPanel"], false) << d->name;
    const char* told = d == &first ? "Opponent joined: 2" : "Joined as the second player: 2";
    EXPECT_TRUE(Logged(seen["log"], told)) << d->name << ": " << seen["log"].dump();
    (d == &first ? met.first : met.second) = seen;
  }
  return met;
}

// ---- random matches ----

struct RandomCase {
  const char* what;
  bool throughMenu;
  int firstCity, secondCity;
};

class OnlineMatchmakingRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(OnlineMatchmakingRandom, TheFirstSearcherWaitsInAListedRoomAndTheNextOneJoinsIt) {
  const RandomCase& c = GetParam();
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  DeviceOptions options;
  if (!c.throughMenu) options.scene = "CarromOnline";  // the match setup's mode is a random match
  options.seed = 11;
  Device* a = net.Add(options);
  options.seed = 12;
  ASSERT_TRUE(a) << net.error();

  Profile(*a, "Ann", c.throughMenu);
  if (c.throughMenu) PlayRandomIn(*a, c.firstCity);
  const json waiting = a->Until(kWaitingInARoom, kWait);
  ASSERT_EQ(waiting["until"], true) << waiting.dump();
  const json first = a->Dump({"log", "text:searchingText", "active:shareRoomIdPanel"});
  EXPECT_TRUE(Logged(first["log"], "No random room available")) << first["log"].dump();
  EXPECT_TRUE(Logged(first["log"], "Joined: 1")) << first["log"].dump();
  EXPECT_EQ(first["text:searchingText"], "Searching...");
  EXPECT_EQ(first["active:shareRoomIdPanel"], false);  // only private rooms show a code

  Device* b = net.Add(options);
  ASSERT_TRUE(b) << net.error();
  Profile(*b, "Bo", c.throughMenu);
  if (c.throughMenu) PlayRandomIn(*b, c.secondCity);
  const Met met = ExpectMet(*a, *b);
  EXPECT_FALSE(Logged(met.second["log"], "No random room available")) << met.second["log"].dump();

  // The joiner goes: the one who stays hears it, sees the notice and a moment later has won.
  b->process().Stop(5);
  const json left = a->Until({{"active:disconnect", true}}, kWait);
  EXPECT_EQ(left["until"], true) << left.dump();
  EXPECT_TRUE(Contains(a->Dump({"sounds"})["sounds"], "player_left"));
  const json over = a->Until({{"active:gameOverPanel", true}}, kWait);
  EXPECT_EQ(over["until"], true) << over.dump();
}

INSTANTIATE_TEST_SUITE_P(OnlineMatchmaking, OnlineMatchmakingRandom,
                         ::testing::Values(RandomCase{"StraightIntoTheScene", false, 0, 0},
                                           RandomCase{"DifferentCitiesThroughTheMenu", true, 0, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(OnlineMatchmaking, ClientsOfDifferentVersionsNeverMeet) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  DeviceOptions options{.seed = 21, .scene = "CarromOnline", .roomsVersion = "carrom_v1"};
  Device* a = net.Add(options);
  ASSERT_TRUE(a) << net.error();
  Profile(*a, "Ann", false);
  ASSERT_EQ(a->Until(kWaitingInARoom, kWait)["until"], true);

  options.roomsVersion = "carrom_v2";
  Device* b = net.Add(options);
  ASSERT_TRUE(b) << net.error();
  Profile(*b, "Bo", false);
  // The second finds no open room of its version and makes its own.
  ASSERT_EQ(b->Until(kWaitingInARoom, kWait)["until"], true);
  const json bLog = b->Dump({"log"});
  EXPECT_TRUE(Logged(bLog["log"], "No random room available")) << bLog["log"].dump();
  EXPECT_TRUE(Logged(bLog["log"], "carrom_v2")) << bLog["log"].dump();

  // Both keep searching: nobody enters either room.
  for (Device* d : {a, b}) {
    const json still = d->Until({{"active:playerSearchingAnim", false}}, 2);
    EXPECT_EQ(still["until"], false) << d->name;
    EXPECT_FALSE(Contains(d->Dump({"sounds"})["sounds"], "player_joined")) << d->name;
  }
}

// ---- private rooms ----

TEST(OnlineMatchmaking, AFriendJoinsTheCreatorsRoomByItsCode) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  // Every device starts before the room is made: a device runs frames, and so keeps its connection,
  // only while it has a command, and a start takes seconds in the sanitizer build.
  Device* a = net.Add({.seed = 31});
  ASSERT_TRUE(a) << net.error();
  Device* r = net.Add({.seed = 33, .scene = "CarromOnline"});
  ASSERT_TRUE(r) << net.error();
  Device* b = net.Add({.seed = 32});
  ASSERT_TRUE(b) << net.error();
  Profile(*b, "Bo");
  b->Dump({"scene"});
  r->Dump({"scene"});
  Profile(*a, "Ann");
  CreatePrivateRoom(*a);
  const json shown = a->Until({{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}}, kWait);
  ASSERT_EQ(shown["until"], true) << shown.dump();
  const std::string code = shown["text:matchcode"];
  ASSERT_EQ(code.size(), 4u) << code;
  const int number = std::stoi(code);
  EXPECT_GE(number, 1000);
  EXPECT_LE(number, 9999);
  const json creator = a->Dump({"text:searchingText", "log"});
  EXPECT_EQ(creator["text:searchingText"], "Creating Room...");
  EXPECT_TRUE(Logged(creator["log"], "Creatin Room " + code)) << creator["log"].dump();

  // A private room is not listed: a random searcher never lands in it.
  ASSERT_EQ(r->Until(kWaitingInARoom, kWait)["until"], true);
  EXPECT_TRUE(Logged(r->Dump({"log"})["log"], "No random room available"));

  JoinPrivateRoom(*b, code);
  ExpectMet(*a, *b);
  EXPECT_EQ(r->Dump({"active:playerSearchingAnim"})["active:playerSearchingAnim"], true);
  // Each device published its stored name as its nick name: the other one shows it.
  EXPECT_EQ(a->Until({{"text:opponentNameView", "Bo"}}, kWait)["until"], true);
  EXPECT_EQ(b->Until({{"text:opponentNameView", "Ann"}}, kWait)["until"], true);
}

TEST(OnlineMatchmaking, ACodeThatIsNoLiveRoomShowsTheRoomNotFoundPanel) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  Device* a = net.Add({.seed = 41});
  ASSERT_TRUE(a) << net.error();
  Profile(*a, "Ann");
  JoinPrivateRoom(*a, "4321");
  const json failed = a->Until({{"active:roomJoinFailedPanel", true}}, kWait);
  ASSERT_EQ(failed["until"], true) << failed.dump();
  EXPECT_EQ(a->Dump({"active:playerSearchingAnim"})["active:playerSearchingAnim"], false);
  a->Send(R"({"tap": "GoBackToMenu"})");
  EXPECT_EQ(a->Until({{"scene", "menu"}}, kWait)["until"], true);
}

TEST(OnlineMatchmaking, ASecondCreatorOfALiveCodeJoinsItAsTheSecondPlayer) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  // The same seed and the same steps: both draw the same code.
  Device* a = net.Add({.seed = 51});
  ASSERT_TRUE(a) << net.error();
  Profile(*a, "Ann");
  CreatePrivateRoom(*a);
  const json shown = a->Until({{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}}, kWait);
  ASSERT_EQ(shown["until"], true) << shown.dump();
  const std::string code = shown["text:matchcode"];

  Device* c = net.Add({.seed = 51});
  ASSERT_TRUE(c) << net.error();
  Profile(*c, "Cy");
  CreatePrivateRoom(*c);
  const Met met = ExpectMet(*a, *c);
  EXPECT_TRUE(Logged(met.second["log"], "Creatin Room " + code)) << met.second["log"].dump();
}

// ---- no room service ----

TEST(OnlineMatchmaking, ARoomServiceThatIsDownShowsTheDisconnectedPanelWithItsCause) {
  TwoDevices net(/*withService=*/false);
  ASSERT_TRUE(net.ready()) << net.error();
  Device* a = net.Add({.seed = 61, .scene = "CarromOnline"});
  ASSERT_TRUE(a) << net.error();
  const json down = a->Until({{"active:disconnectedPanel", true}, {"text:errorText", "*"}}, 30);
  ASSERT_EQ(down["until"], true) << down.dump();
  EXPECT_EQ(down["text:errorText"], "ServerTimeout");
  EXPECT_EQ(a->Dump({"active:playerSearchingAnim"})["active:playerSearchingAnim"], false);
  a->Send(R"({"tap": "NoInternetOkClicked"})");
  EXPECT_EQ(a->Until({{"scene", "menu"}}, kWait)["until"], true);
}

TEST(OnlineMatchmaking, ARoomServiceThatGoesDownDuringTheSearchShowsTheDisconnectedPanel) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  Device* a = net.Add({.seed = 71, .scene = "CarromOnline"});
  ASSERT_TRUE(a) << net.error();
  ASSERT_EQ(a->Until(kWaitingInARoom, kWait)["until"], true);
  net.service().Kill();
  const json down = a->Until({{"active:disconnectedPanel", true}, {"text:errorText", "*"}}, 40);
  ASSERT_EQ(down["until"], true) << down.dump();
  EXPECT_EQ(down["text:errorText"], "ClientTimeout");
  EXPECT_EQ(a->Dump({"active:playerSearchingAnim"})["active:playerSearchingAnim"], false);
}

}  // namespace
