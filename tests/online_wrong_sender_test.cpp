// A real `kelvara --headless` device in a private room with a second participant that is this test
// process itself (the game's own room client, driven in a loop): the messages only the player on
// turn or the room's master may send, sent by the other one, change nothing on the device and its
// turn goes on. And a device whose connection drops while it waits for its friend takes the room
// back with Reconnect, and the match starts when the friend comes.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "match/CarromGameManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/net/NetworkPrefabs.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "support/TwoDevices.h"

namespace {

using kel::testing::Device;
using kel::testing::TwoDevices;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kWait = 15;  // seconds: far more than loopback ever needs
constexpr const char* kTurnBegins = "CarromGameManager: this player's turn";

// ---- the device's side ----

kel::testing::DeviceOptions Seeded(uint32_t seed) {
  kel::testing::DeviceOptions o;
  o.seed = seed;
  return o;
}

// A player with a name and coins enough for any stake, on the home screen, in real time.
void Profile(Device& d, const std::string& name) {
  d.Send(json{{"realtime", true}});
  d.Send(json{{"prefs", {{"name", name}, {"coins", 100000}, {"show_help", 0}}}});
  d.Send(R"({"load": "menu"})");
  d.Send(R"({"frames": 5})");
}

// Every line a device has logged, gathered from its "log" dumps (each dump takes what it returns).
struct DeviceLog {
  std::vector<std::string> lines;
  void Take(Device& d) {
    const json j = d.Dump({"log"});
    if (j.contains("log"))
      for (const auto& l : j["log"]) lines.push_back(l.get<std::string>());
  }
  bool Has(const std::string& what) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  }
  std::string Text() const {
    std::string out;
    for (const auto& l : lines) out += "    " + l + "\n";
    return out;
  }
};

// ---- the test's own participant ----

// The objects the device creates over the network, as plain objects here: the test reads their
// view ids and places and sends calls through their views. The game's own factories, when a test
// before this one registered them, come back when this goes.
class ReplicaFactories {
 public:
  ReplicaFactories() {
    for (const char* name : {"White", "Black", "Red", "Ball", "Trajectory Dots"}) {
      if (const eng::net::PrefabFactory* f = eng::net::NetworkPrefabs::Find(name)) saved_[name] = *f;
      eng::net::NetworkPrefabs::Register(name, [n = std::string(name)](eng::Engine& e, eng::Vec3 at, float rot) {
        eng::GameObject* o = e.CreateObject(n);
        o->transform.SetPosition(at);
        o->transform.SetRotation(rot);
        return o;
      });
    }
  }
  ~ReplicaFactories() {
    for (auto& [name, f] : saved_) eng::net::NetworkPrefabs::Register(name, f);
  }
  ReplicaFactories(const ReplicaFactories&) = delete;
  ReplicaFactories& operator=(const ReplicaFactories&) = delete;

 private:
  std::map<std::string, eng::net::PrefabFactory> saved_;
};

// The other player, in this process: the game's room client on an engine of its own with a
// controller view of the match's id, so that the device's calls arrive here and the test's calls
// go out with this participant's stamp. It runs frames only inside Pump.
struct Peer : eng::net::RoomListener {
  eng::Engine engine;
  eng::net::RoomClient* net = nullptr;
  eng::net::NetworkView* controller = nullptr;
  int first = -1;  // the argument of the "BeginGame" that came here
  int turns = 0;   // "PlayerTurn" calls for this participant
  std::vector<int> entered;
  std::vector<uint32_t> pieces;  // views of the white and black pieces, in creation order

  Peer() {
    net = &engine.AddSubsystem<eng::net::RoomClient>(engine);
    net->AddListener(this);
    eng::GameObject* o = engine.CreateObject("CarromGameManager");
    controller = o->AddComponent<eng::net::NetworkView>();
    controller->viewId = kel::CarromGameManager::kViewId;
    controller->RegisterRpc<int>("BeginGame", [this](const eng::net::MessageInfo&, int f) { first = f; });
    controller->RegisterRpc<>("PlayerTurn", [this](const eng::net::MessageInfo&) { ++turns; });
    engine.Frame(1 / 60.f);
  }
  ~Peer() override { net->RemoveListener(this); }

  void OnPlayerEnteredRoom(const eng::net::Player& p) override { entered.push_back(p.actorNumber); }
  void OnObjectCreated(eng::net::NetworkView& v) override {
    if (v.resource == "White" || v.resource == "Black") pieces.push_back(v.viewId);
  }

  // Frames at 60 a second of real time.
  void Pump(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto due = Clock::now();
    while (Clock::now() < end) {
      engine.Frame(1 / 60.f);
      due += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(due);
    }
  }
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (done()) return true;
      Pump(0.05);
    }
    return done();
  }
  bool Connect(int port) {
    if (!net->Connect("127.0.0.1", static_cast<uint16_t>(port), "carrom_v1")) return false;
    net->SetNickName("Pat");
    return PumpUntil([this] { return net->IsConnected(); }, kWait);
  }
  eng::net::NetworkView* Piece() const {
    for (uint32_t id : pieces)
      if (eng::net::NetworkView* v = net->FindView(id)) return v;
    return nullptr;
  }
};

// Both run for `seconds` of the device's time, and on until the device has carried out every
// command sent before: a device runs frames only while it has a command, and the test's participant
// only while it pumps; either one idle for long loses its connection (a slow build's device may
// take longer than the wall clock for its seconds).
void RunBoth(Device& d, Peer& p, double seconds) {
  d.Send(json{{"seconds", seconds}});
  d.Send(json{{"dump", {"scene"}}});
  const auto end = Clock::now() + std::chrono::duration<double>(seconds + 30);
  while (Clock::now() < end) {
    p.Pump(0.02);
    if (d.ReadLine(0.005)) return;
  }
  ADD_FAILURE() << d.name << " stopped answering";
}

bool Await(Device& d, Peer& p, DeviceLog& log, const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    RunBoth(d, p, 0.25);
    log.Take(d);
    if (done()) return true;
  }
  return false;
}

// The device's player pulls the striker back a little to the side and lets go; where the striker
// lies on a piece it slides the handle along the baseline first. True once the shot went.
bool Shoot(Device& d, Peer& p, DeviceLog& log, bool bottom) {
  const float y = bottom ? -1.741f : 1.741f;
  const float handleY = bottom ? -3.17f : 3.17f;
  const float back = bottom ? -1.1f : 1.1f;
  float x = 0;
  for (float next : {0.f, 0.7f, -0.7f, 1.2f, -1.2f}) {
    if (next != x) {
      d.Send(json{{"pointer", "down"}, {"world", {x, handleY}}});
      d.Send(json{{"seconds", 0.1}});
      d.Send(json{{"pointer", "move"}, {"world", {next, handleY}}});
      d.Send(json{{"seconds", 0.1}});
      d.Send(json{{"pointer", "up"}, {"world", {next, handleY}}});
      x = next;
    }
    d.Send(json{{"pointer", "down"}, {"world", {x + 0.02, y}}});
    d.Send(json{{"seconds", 0.2}});
    d.Send(json{{"pointer", "move"}, {"world", {x + 0.3, y + back}}});
    d.Send(json{{"seconds", 0.2}});
    d.Send(json{{"pointer", "up"}, {"world", {x + 0.3, y + back}}});
    RunBoth(d, p, 0.5);
    log.Take(d);
    if (log.Has("board hash shot")) return true;
  }
  return false;
}

// What the device shows that a wrongly taken message would change.
struct Standing {
  json values;
  static Standing Of(Device& d) {
    return {d.Dump({"board", "pref:coins", "pref:xp", "active:gameOverPanel", "text:leftScoreView", "text:rightScoreView"})};
  }
};

// One message that the test's participant may not send at this point of the match, and the line
// the device logs when it drops it.
struct Wrong {
  const char* what;
  std::function<void(Peer&)> send;
  std::string dropped;
};

// Sends each message in turn; after each the device has logged that it dropped it and shows what
// it showed before: no game over, the same coins and experience, the same board and scores.
void ExpectEachDropped(Device& d, Peer& p, DeviceLog& log, const std::vector<Wrong>& table) {
  const Standing before = Standing::Of(d);
  ASSERT_EQ(before.values["active:gameOverPanel"], false);
  for (const Wrong& w : table) {
    SCOPED_TRACE(w.what);
    w.send(p);
    RunBoth(d, p, 1.0);
    log.Take(d);
    EXPECT_TRUE(log.Has(w.dropped)) << "no \"" << w.dropped << "\" in\n" << log.Text();
    const Standing after = Standing::Of(d);
    for (const auto& [item, v] : before.values.items()) EXPECT_EQ(after.values[item], v) << item;
  }
  EXPECT_FALSE(log.Has("CarromGameManager: game over")) << log.Text();
}

std::string Dropped(const char* who, const char* call, int actor, const char* because) {
  return std::string(who) + ": \"" + call + "\" from actor " + std::to_string(actor) + ", " + because + ": dropped";
}

// The device made the room and is its master; the test's participant joins by the code. Once the
// device's turn has begun, the joiner declares itself the winner, moves pieces it does not own and
// starts the match again.
TEST(OnlineWrongSender, TheMastersDeviceDropsWhatTheJoinerMayNotSendAndPlaysOn) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  ReplicaFactories factories;
  Device* d = net.Add(Seeded(81));
  ASSERT_TRUE(d) << net.error();
  Profile(*d, "Ann");
  CreatePrivateRoom(*d);
  const json shown = d->Until({{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}}, kWait);
  ASSERT_EQ(shown["until"], true) << shown.dump();
  const std::string code = shown["text:matchcode"];

  Peer peer;
  ASSERT_TRUE(peer.Connect(net.port()));
  ASSERT_TRUE(peer.net->JoinRoom(code));
  DeviceLog log;
  ASSERT_TRUE(Await(*d, peer, log, [&] { return peer.first != -1; }, 20)) << "no \"BeginGame\" came\n" << log.Text();
  const int me = peer.net->LocalActor();
  const int master = peer.net->MasterActor();
  ASSERT_NE(me, master);
  if (peer.first == 1) {
    // The draw gave the first shot to the joiner: it passes, as a joiner does after its shot.
    ASSERT_TRUE(Await(*d, peer, log, [&] { return peer.turns > 0; }, kWait));
    peer.controller->RpcTo(master, "HandleOwnerShip");
  }
  ASSERT_TRUE(Await(*d, peer, log, [&] { return log.Has(kTurnBegins); }, 20)) << log.Text();
  RunBoth(*d, peer, 2);  // the striker glides in
  const json coins = d->Dump({"pref:coins"});
  EXPECT_LT(coins["pref:coins"].get<int>(), 100000) << "the stake is taken when the match begins";
  ASSERT_NE(peer.Piece(), nullptr) << "no piece was created here";

  const std::vector<Wrong> table = {
      {"GameOver naming the joiner the winner",
       [&](Peer& p) { p.controller->Rpc("GameOver", eng::net::RpcTarget::Others, me); },
       Dropped("CarromGameManager", "GameOver", me, "who is not on turn")},
      {"SyncPuck moving a piece the device owns",
       [&](Peer& p) {
         eng::net::NetworkView* piece = p.Piece();
         const eng::Vec3 at = piece->gameObject()->transform.position();
         piece->Rpc("SyncPuck", eng::net::RpcTarget::Others, eng::Vec3{at.x + 0.3f, at.y - 0.25f, 0},
                    eng::net::Vec4{0, 0, 0, 1});
       },
       Dropped("piece", "SyncPuck", me, "who does not own it")},
      {"BeginGame handing the first shot to the joiner",
       [&](Peer& p) { p.controller->Rpc("BeginGame", eng::net::RpcTarget::Others, 1); },
       Dropped("CarromGameManager", "BeginGame", me, "not the room's master")},
  };
  ExpectEachDropped(*d, peer, log, table);

  // The device's turn is still its own: its shot goes.
  EXPECT_TRUE(Shoot(*d, peer, log, /*bottom=*/true)) << log.Text();
}

// The test's participant makes the room and is its master; the device joins by the code, and the
// participant starts the match the way the master's device does, with the joiner to move first.
// While the device is on turn the master declares itself the winner and moves a piece it has
// handed over.
TEST(OnlineWrongSender, TheJoinersDeviceDropsWhatTheMasterMayNotSendWhileTheJoinerIsOnTurn) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  ReplicaFactories factories;
  Device* d = net.Add(Seeded(82));
  ASSERT_TRUE(d) << net.error();
  Profile(*d, "Bo");
  d->Dump({"scene"});

  Peer peer;
  ASSERT_TRUE(peer.Connect(net.port()));
  const std::string code = "5830";
  ASSERT_TRUE(peer.net->CreateRoom(code, eng::net::RoomOptions{2, false, true, 120000, -1}));
  ASSERT_TRUE(peer.PumpUntil([&] { return peer.net->InRoom(); }, kWait));
  JoinPrivateRoom(*d, code);
  DeviceLog log;
  ASSERT_TRUE(Await(*d, peer, log, [&] { return !peer.entered.empty(); }, 20)) << log.Text();
  const int me = peer.net->LocalActor();
  const int joiner = peer.entered.front();
  ASSERT_EQ(peer.net->MasterActor(), me);

  // The master's start with the joiner first: the pieces, handed to the joiner, then the calls.
  const std::pair<const char*, eng::Vec3> layout[] = {
      {"Red", {0, 0, 0}}, {"White", {0.5f, 0, 0}}, {"Black", {-0.5f, 0, 0}}, {"White", {0, 0.5f, 0}}, {"Black", {0, -0.5f, 0}}};
  for (const auto& [resource, at] : layout) {
    eng::GameObject* piece = peer.net->Instantiate(resource, at, 0);
    ASSERT_NE(piece, nullptr) << resource;
    ASSERT_TRUE(peer.net->TransferOwnership(piece->GetComponent<eng::net::NetworkView>(), joiner));
  }
  peer.controller->Rpc("BeginGame", eng::net::RpcTarget::Others, 1);
  peer.controller->RpcTo(joiner, "PlayerTurn");
  ASSERT_TRUE(Await(*d, peer, log, [&] { return log.Has(kTurnBegins); }, 20)) << log.Text();
  RunBoth(*d, peer, 2);  // the striker glides in
  EXPECT_EQ(d->Dump({"text:playerPuckMessage"})["text:playerPuckMessage"], "Collect WHITE coins");

  const std::vector<Wrong> table = {
      {"GameOver naming the master the winner",
       [&](Peer& p) { p.controller->Rpc("GameOver", eng::net::RpcTarget::Others, me); },
       Dropped("CarromGameManager", "GameOver", me, "who is not on turn")},
      {"SyncPuck moving a piece the joiner owns",
       [&](Peer& p) {
         eng::net::NetworkView* piece = p.Piece();
         const eng::Vec3 at = piece->gameObject()->transform.position();
         piece->Rpc("SyncPuck", eng::net::RpcTarget::Others, eng::Vec3{at.x + 0.3f, at.y + 0.25f, 0},
                    eng::net::Vec4{0, 0, 0, 1});
       },
       Dropped("piece", "SyncPuck", me, "who does not own it")},
  };
  ExpectEachDropped(*d, peer, log, table);

  EXPECT_TRUE(Shoot(*d, peer, log, /*bottom=*/false)) << log.Text();
}

// ---- Reconnect ----

// Stops the room service answering, as a network that has gone away: every connection to it times
// out on the far side; the service goes on where it was when it is let go.
class PausedService {
 public:
  explicit PausedService(pid_t pid) : pid_(pid) { paused_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~PausedService() { Resume(); }
  PausedService(const PausedService&) = delete;
  PausedService& operator=(const PausedService&) = delete;
  bool paused() const { return paused_; }
  void Resume() {
    if (paused_) kill(pid_, SIGCONT);
    paused_ = false;
  }

 private:
  pid_t pid_;
  bool paused_ = false;
};

TEST(OnlineReconnect, ADropWhileWaitingForTheFriendIsMendedByReconnectAndTheMatchStartsWhenHeComes) {
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  Device* a = net.Add(Seeded(91));
  ASSERT_TRUE(a) << net.error();
  Device* b = net.Add(Seeded(92));
  ASSERT_TRUE(b) << net.error();
  Profile(*b, "Bo");
  b->Dump({"scene"});
  Profile(*a, "Ann");
  CreatePrivateRoom(*a);
  const json shown = a->Until({{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}}, kWait);
  ASSERT_EQ(shown["until"], true) << shown.dump();
  const std::string code = shown["text:matchcode"];

  {
    PausedService pause(net.service().pid());
    ASSERT_TRUE(pause.paused());
    const json down = a->Until({{"active:disconnectedPanel", true}, {"text:errorText", "*"}}, 40);
    ASSERT_EQ(down["until"], true) << down.dump();
    EXPECT_EQ(down["text:errorText"], "ClientTimeout");
    EXPECT_EQ(a->Dump({"active:playerSearchingAnim"})["active:playerSearchingAnim"], false);
  }

  a->Send(R"({"tap": "Reconnect"})");
  DeviceLog log;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!log.Has("room service: rejoined " + code) && Clock::now() < end) {
    a->Send(json{{"seconds", 0.25}});
    log.Take(*a);
  }
  ASSERT_TRUE(log.Has("room service: rejoined " + code)) << log.Text();
  a->Send(json{{"seconds", 2}});  // whatever else the reconnection brings
  const json back = a->Dump({"active:disconnectedPanel", "active:roomJoinFailedPanel", "active:playerSearchingAnim",
                             "active:searchingPanel", "active:shareRoomIdPanel", "text:matchcode"});
  EXPECT_EQ(back["active:disconnectedPanel"], false);
  EXPECT_EQ(back["active:roomJoinFailedPanel"], false) << log.Text();
  EXPECT_EQ(back["active:playerSearchingAnim"], true);
  EXPECT_EQ(back["active:searchingPanel"], true);
  EXPECT_EQ(back["active:shareRoomIdPanel"], true);
  EXPECT_EQ(back["text:matchcode"], code);

  // The friend comes with the code: the match begins on both.
  JoinPrivateRoom(*b, code);
  for (Device* d : {a, b}) d->Send(json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", 20}});
  for (Device* d : {a, b}) {
    const std::optional<json> started = d->ReadLine(35);
    ASSERT_TRUE(started && started->value("until", false)) << d->name << "\n" << net.Tails();
  }
  log.Take(*a);
  EXPECT_TRUE(log.Has("Opponent joined: 2")) << log.Text();
  const json colours = a->Dump({"text:playerPuckMessage", "active:disconnectedPanel"});
  EXPECT_NE(colours["text:playerPuckMessage"], b->Dump({"text:playerPuckMessage"})["text:playerPuckMessage"]);
  EXPECT_EQ(colours["active:disconnectedPanel"], false);
}

}  // namespace
