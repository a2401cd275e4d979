// The chat of a private match between two real game processes through a real room service: a
// preset one way, a typed line the other, each shown beside its sender on both screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/TwoDevices.h"

namespace {

using kel::testing::Device;
using kel::testing::TwoDevices;
using nlohmann::json;

constexpr double kWait = 20;  // seconds: far more than loopback ever needs

// Both devices run until each has reached its own `items`; both stay busy meanwhile.
void BothUntil(TwoDevices& net, Device& a, const json& forA, Device& b, const json& forB) {
  a.Send(json{{"until", forA}, {"seconds", kWait}});
  b.Send(json{{"until", forB}, {"seconds", kWait}});
  for (Device* d : {&a, &b}) {
    std::optional<json> answer = d->ReadLine(kWait + 20);
    ASSERT_TRUE(answer && answer->value("until", false))
        << d->name << ": " << (answer ? answer->dump() : "no answer") << "\n" << net.Tails();
  }
}

TEST(OnlineChatTwoDevices, APresetAndATypedLineCrossBothWaysInAPrivateMatch) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  Device* host = net.Add({.seed = 31});
  ASSERT_TRUE(host) << net.error();
  Device* guest = net.Add({.seed = 32});
  ASSERT_TRUE(guest) << net.error();
  for (Device* d : {host, guest}) {
    d->Send(json{{"prefs", {{"name", d == host ? "Ann" : "Bo"}, {"coins", 100000}, {"show_help", 0}}}});
    d->Send(R"({"realtime": true})");
    d->Send(R"({"load": "menu"})");
    d->Send(R"({"frames": 5})");
  }
  CreatePrivateRoom(*host);
  guest->Dump({"scene"});
  const json shown = host->Until({{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}}, kWait);
  ASSERT_EQ(shown["until"], true) << shown.dump() << "\n" << net.Tails();
  JoinPrivateRoom(*guest, shown["text:matchcode"].get<std::string>());
  BothUntil(net, *host, {{"active:chatButton", true}}, *guest, {{"active:chatButton", true}});

  // The host sends a preset: his own bubble on his screen, the right one on the guest's.
  host->Send(R"({"tap": "OpenChatWindow"})");
  EXPECT_EQ(host->Dump({"active:messageBox"})["active:messageBox"], true) << "a private match offers typing";
  host->Send(R"({"tap": "sendChatMessage:0"})");
  BothUntil(net, *host, {{"text:leftChatText", "Hello!"}, {"active:chatMessagePanel", false}}, *guest,
            {{"text:rightChatText", "Hello!"}, {"active:chatAnimatorRight", true}});
  for (Device* d : {host, guest}) {
    const json sounds = d->Dump({"sounds"})["sounds"];
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "chat"), sounds.end()) << d->name << sounds.dump();
  }

  // The guest types a line, with markup that must stay plain: his left bubble, the host's right one.
  const std::string typed = "<color=#ff0000>Well met</color>";
  guest->Send(R"({"tap": "OpenChatWindow"})");
  guest->Send(json{{"text", "messageBox"}, {"value", typed}});
  guest->Send(R"({"tap": "sendMessageButton"})");
  BothUntil(net, *host, {{"text:rightChatText", typed}, {"active:chatAnimatorRight", true}}, *guest,
            {{"text:leftChatText", typed}, {"active:messageBox", false}});
  // Neither line went to the wrong side.
  EXPECT_EQ(host->Dump({"text:leftChatText"})["text:leftChatText"], "Hello!");
  EXPECT_EQ(guest->Dump({"text:rightChatText"})["text:rightChatText"], "Hello!");
}

}  // namespace
