// kelvara-rooms throwing away unreliable datagrams on purpose (--drop-unreliable), the aid for
// testing play under loss: events and state streams go missing in the share asked for, the same
// ones on every run, and a reliable call is never lost.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkPrefabs.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/net/wire/Messages.h"
#include "rooms/RoomServer.h"

using namespace eng;
using namespace eng::net;

namespace {

constexpr const char* kVersion = "carrom_v1";

// Every server in the in-process and client tests is configured here, so the two kinds of test
// differ in transport and not in limits. Only the share to drop varies.
rooms::ServerConfig Losing(double percent) {
  rooms::ServerConfig c;
  c.listen = "127.0.0.1";
  // Port 0 lets the system pick a free port, so runs side by side do not collide. The client test
  // asks server.port() for the number it got.
  c.port = 0;
  c.messagesPerSecond = 1e6;  // the bursts below are not under the rate limit's test
  c.bytesPerSecond = 1e9;
  c.dropUnreliablePercent = percent;
  return c;
}

// ---- in-process: the server's own handlers, every datagram counted ----

// What one member of a two-player room hears of a burst the other sends.
struct Heard {
  int events = 0, streams = 0;
  std::vector<int32_t> calls;  // the calls' arguments, in the order they came
  std::vector<int32_t> eventsSeen;
};

// Player 1 (the master) sends `n` events, `n` stream updates of a scene view and `n` calls to
// the others, interleaved; what player 2 is handed.
Heard Burst(double percent, int n) {
  rooms::RoomServer server(Losing(percent));
  // Each message is encoded and handed to the server on this thread. With no socket in between, a
  // missing datagram can only be one the server dropped.
  auto send = [&](uint32_t id, const auto& m) { server.ReceiveLocal(id, msg::Encode(m)); };
  uint32_t a = server.ConnectLocal("10.0.0.1"), b = server.ConnectLocal("10.0.0.2");
  send(a, msg::Hello{kVersion});
  send(b, msg::Hello{kVersion});
  // The room has to exist before b can join it by name, and both have to be members before the
  // burst, which is addressed to the others in the room.
  send(a, msg::CreateRoom{"4321", {2, false, true, 0, -1}, false});
  send(b, msg::JoinRoom{"4321"});
  // Empties both queues of the replies to the set-up, so that what is taken from b later comes
  // from the burst.
  server.TakeLocal(a);
  server.TakeLocal(b);
  // The loop index is the payload, so each survivor tells which one it was: with n = 400 the
  // values run from 0 to 399.
  for (int i = 0; i < n; ++i) {
    send(a, msg::RaiseEvent{101, Value(int32_t{i})});
    send(a, msg::Stream{1, {Value(int32_t{i}), Value(true)}});
    send(a, msg::Rpc{1, "SyncPuck", msg::Target::Others, 0, {Value(int32_t{i})}});
  }
  Heard h;
  for (auto& bytes : server.TakeLocal(b)) {
    std::string error;
    auto m = msg::DecodeServer(bytes.data(), bytes.size(), error);
    EXPECT_TRUE(m.has_value()) << error;
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded above
    // and the message skipped, so an empty optional is never dereferenced.
    if (!m) continue;
    if (auto* e = std::get_if<msg::EventFrom>(&*m)) {
      ++h.events;
      // The burst sends no negative number, so -1 marks content of the wrong type without passing
      // for a real event.
      h.eventsSeen.push_back(e->content.get<int32_t>() ? *e->content.get<int32_t>() : -1);
    }
    if (std::get_if<msg::StreamFrom>(&*m)) ++h.streams;
    // A call with a missing, extra or wrongly typed argument is kept as -1 too, which makes the
    // later comparison with the full list fail instead of hiding it.
    if (auto* c = std::get_if<msg::RpcFrom>(&*m))
      h.calls.push_back(c->args.size() == 1 && c->args[0].get<int32_t>() ? *c->args[0].get<int32_t>() : -1);
  }
  return h;
}

}  // namespace

TEST(RoomsLoss, TheServerDropsItsShareOfEventsAndStreamsButNeverACall) {
  Log::SetMinLevel(LogLevel::Warning);
  constexpr int kBurst = 400;
  std::vector<int32_t> everyCall;
  for (int i = 0; i < kBurst; ++i) everyCall.push_back(i);
  struct Case {
    double percent;
    int least, most;  // of kBurst events (and as many stream updates) that get through
  };
  // The ends are exact: 0% loses nothing and 100% everything. Between them the bounds leave room
  // for chance: at 10% of 400 about 360 should arrive and 320 to 388 are accepted; at 50% about
  // 200, and 140 to 260. Multiplying before dividing matters, since 97 / 100 alone is 0 in
  // integers.
  for (Case c : {Case{0, kBurst, kBurst}, Case{100, 0, 0}, Case{10, kBurst * 80 / 100, kBurst * 97 / 100},
                 Case{50, kBurst * 35 / 100, kBurst * 65 / 100}}) {
    SCOPED_TRACE(testing::Message() << c.percent << "% dropped");
    Heard h = Burst(c.percent, kBurst);
    EXPECT_GE(h.events, c.least);
    EXPECT_LE(h.events, c.most);
    EXPECT_GE(h.streams, c.least);
    EXPECT_LE(h.streams, c.most);
    EXPECT_EQ(h.calls, everyCall) << "every call arrives, whole and in order";
    // The same traffic loses the same datagrams on a second run.
    Heard again = Burst(c.percent, kBurst);
    // Each burst builds a new server, so the choice of losses must not depend on anything left
    // from an earlier one. Events are compared value by value, streams by count only.
    EXPECT_EQ(again.eventsSeen, h.eventsSeen);
    EXPECT_EQ(again.streams, h.streams);
  }
  // The level belongs to the whole process, so it is raised again for the tests that follow.
  Log::SetMinLevel(LogLevel::Info);
}

// ---- over the network: real clients through the ENet relay ----

namespace {

// An upper limit, not a wait: PumpUntil returns as soon as its condition holds, so only a failing
// run takes this long.
constexpr auto kDeadline = std::chrono::seconds(15);

struct Server {
  // Start runs on the caller's thread and before Run, so the outcome and the port are known when
  // the constructor returns. A failed start launches no thread, and the test checks `started`
  // before going on.
  explicit Server(double percent) : server(Losing(percent)) {
    std::string error;
    started = server.Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread = std::thread([this] { server.Run(stop); });
  }
  ~Server() {
    stop = true;
    // The join has to come before the members are destroyed, because Run uses `server` and `stop`,
    // and destroying a thread that is still joinable ends the process. After a failed start there
    // is nothing to join.
    if (thread.joinable()) thread.join();
  }
  rooms::RoomServer server;
  std::atomic<bool> stop{false};
  bool started = false;
  std::thread thread;
};

// A piece's streamed state, as the game's pieces stream theirs.
struct StreamedState : Component, StreamObserver {
  int32_t tintWhite = 1;
  int reads = 0;
  // One method serves both directions. `reads` grows only when a value was really received, so it
  // counts arrivals even though the value sent stays the same.
  void OnSerializeView(NetStream& s, const MessageInfo&) override {
    if (s.isWriting())
      s.SendNext(tintWhite);
    else if (s.ReceiveNext(tintWhite))
      ++reads;
  }
};

void RegisterPiece() {
  // The initialiser of a local static runs once, so the prefab is registered a single time however
  // many clients are built.
  static bool once = [] {
    NetworkPrefabs::Register("LossTestPiece", [](Engine& e, Vec3 pos, float rot) {
      GameObject* o = e.CreateObject("LossTestPiece");
      o->transform.SetPosition(pos);
      o->transform.SetRotation(rot);
      auto* view = o->AddComponent<NetworkView>();
      view->Observe(o->AddComponent<StreamedState>());
      return o;
    });
    return true;
  }();
  (void)once;
}

struct Client : RoomListener {
  Engine engine;
  RoomClient* net;
  NetworkView* controller;
  std::vector<int32_t> calls;
  int events = 0;

  Client() {
    RegisterPiece();
    net = &engine.AddSubsystem<RoomClient>(engine);
    net->AddListener(this);
    GameObject* o = engine.CreateObject("Controller");
    controller = o->AddComponent<NetworkView>();
    // Both clients give their controller the same id, which is how a call made on a's view finds
    // the handler on b's.
    controller->viewId = 1;
    controller->RegisterRpc<int32_t>("Mark", [this](const MessageInfo&, int32_t i) { calls.push_back(i); });
    engine.Frame(1 / 60.f);
  }
  // This runs while `engine` is still alive, since members are destroyed after the destructor's
  // body. Without it the room client could be left with a pointer to a listener that is gone.
  ~Client() override { net->RemoveListener(this); }
  void OnEvent(uint8_t, const Value&, int) override { ++events; }
};

// Steps both engines on the test's thread while the server works on its own. Each step advances
// 1/60 s of game time but sleeps only about 1 ms, so game time can run well ahead of the clock.
// The condition is tested after a step, and false means the deadline passed.
bool PumpUntil(Client& a, Client& b, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    a.engine.Frame(1 / 60.f);
    b.engine.Frame(1 / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done()) return true;
  }
  return false;
}

void PumpFor(Client& a, Client& b, std::chrono::milliseconds span) {
  auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    a.engine.Frame(1 / 60.f);
    b.engine.Frame(1 / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

TEST(RoomsLoss, OverTheNetworkAFullDropStopsEventsAndStreamsWhileCallsGetThrough) {
  // The pass at 0% is the control: it shows that this traffic does arrive when nothing is dropped,
  // which gives the zeros at 100% their meaning.
  for (double percent : {0.0, 100.0}) {
    SCOPED_TRACE(testing::Message() << percent << "% dropped");
    Server s(percent);
    ASSERT_TRUE(s.started);
    // Declared after the server, so both clients are destroyed before it stops at the end of each
    // pass.
    Client a, b;
    ASSERT_TRUE(a.net->Connect("127.0.0.1", s.server.port(), kVersion));
    ASSERT_TRUE(b.net->Connect("127.0.0.1", s.server.port(), kVersion));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.net->IsConnected() && b.net->IsConnected(); }));
    ASSERT_TRUE(a.net->CreateRoom("5151", RoomOptions{2, false, true, 0, -1}));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.net->InRoom(); }));
    ASSERT_TRUE(b.net->JoinRoom("5151"));
    // Both sides must agree before anything is sent: b has entered, and a already counts two
    // players.
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.net->InRoom() && a.net->PlayerCount() == 2; }));

    // The piece's creation is reliable: it reaches the other side whatever the loss.
    GameObject* piece = a.net->Instantiate("LossTestPiece", {}, 0);
    const uint32_t id = piece->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.net->FindView(id) != nullptr; }));
    StreamedState* theirs = b.net->FindView(id)->gameObject()->GetComponent<StreamedState>();

    constexpr int kSent = 30;
    std::vector<int32_t> expect;
    for (int i = 0; i < kSent; ++i) {
      a.net->RaiseEvent(101, Value(Value::Array{Value(Vec3{0.01f * i, -1.741f, 0})}));
      a.controller->Rpc("Mark", RpcTarget::Others, int32_t{i});
      expect.push_back(i);
      // The pause spreads the 30 rounds over at least 600 ms, leaving frames in which the piece's
      // stream can be sent between events.
      PumpFor(a, b, std::chrono::milliseconds(20));
    }
    if (percent == 0) {
      // The number of events is known, so it must match exactly. How many stream updates go out
      // depends on timing, so one arrival is enough.
      ASSERT_TRUE(PumpUntil(
          a, b, [&] { return b.events == kSent && theirs->reads > 0 && b.calls.size() == expect.size(); }))
          << b.events << " events and " << theirs->reads << " stream updates arrived";
    } else {
      ASSERT_TRUE(PumpUntil(a, b, [&] { return b.calls.size() == expect.size(); }));
      // Calls sent after the events and the stream got through: anything unreliable would have too.
      PumpFor(a, b, std::chrono::milliseconds(300));
      EXPECT_EQ(b.events, 0);
      EXPECT_EQ(theirs->reads, 0);
    }
    EXPECT_EQ(b.calls, expect);
  }
}

TEST(RoomsLoss, ABadShareIsRefusedAndAGoodOneTakesTheFlagOverTheConfig) {
  // Besides plain range errors this covers trailing text, an empty value and a flag with no value,
  // alone or at the end. NaN needs its own case because it is neither below 0 nor above 100, so
  // two simple comparisons would let it through.
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--drop-unreliable", "-1"},
                                             {"--drop-unreliable", "101"},
                                             {"--drop-unreliable", "ten"},
                                             {"--drop-unreliable", "10%"},
                                             {"--drop-unreliable", ""},
                                             {"--drop-unreliable", "nan"},
                                             {"--drop-unreliable", "1e3"},
                                             {"--drop-unreliable"},
                                             {"--port", "0", "--drop-unreliable"}}) {
    auto cl = rooms::ParseCommandLine(bad);
    EXPECT_NE(cl.error.find("--drop-unreliable"), std::string::npos) << bad.back() << ": " << cl.error;
  }
  for (const char* text : {R"({"dropUnreliablePercent": 101})", R"({"dropUnreliablePercent": -0.5})",
                           R"({"dropUnreliablePercent": "10"})"}) {
    rooms::ServerConfig c;
    std::string why;
    EXPECT_FALSE(rooms::ParseServerConfigJson(text, c, why)) << text;
    EXPECT_NE(why.find("dropUnreliablePercent"), std::string::npos) << why;
    // A refused value must not reach the config, which keeps its default of 0.
    EXPECT_EQ(c.dropUnreliablePercent, 0);
  }

  EXPECT_EQ(rooms::ServerConfig{}.dropUnreliablePercent, 0) << "nothing is dropped unless asked";
  auto flag = rooms::ParseCommandLine({"--port", "0", "--drop-unreliable", "12.5"});
  ASSERT_TRUE(flag.error.empty()) << flag.error;
  // 12.5 has an exact binary form, so comparing doubles for equality is sound here.
  EXPECT_EQ(flag.config.dropUnreliablePercent, 12.5);
  EXPECT_EQ(flag.config.port, 0) << "the shared flags still apply";

  std::string path = testing::TempDir() + "/rooms_loss_" + std::to_string(::getpid()) + ".json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // parser opens it.
  std::ofstream(path) << R"({"dropUnreliablePercent": 25})";
  auto fromFile = rooms::ParseCommandLine({"--config", path});
  ASSERT_TRUE(fromFile.error.empty()) << fromFile.error;
  EXPECT_EQ(fromFile.config.dropUnreliablePercent, 25);
  // The flag stands first on purpose: a parser that applied its arguments from left to right would
  // end with 25.
  auto both = rooms::ParseCommandLine({"--drop-unreliable", "5", "--config", path});
  ASSERT_TRUE(both.error.empty()) << both.error;
  EXPECT_EQ(both.config.dropUnreliablePercent, 5) << "the flag wins over the file, wherever it stands";
  std::remove(path.c_str());
}

namespace {
// The program's exit status and everything it printed. With `runFor` it is asked to end after
// that many seconds, as an operator's Ctrl-C would; without, it is expected to end by itself.
std::pair<int, std::string> RunRooms(const std::string& args, int runFor = 0) {
  std::string program = std::string("'") + KELVARA_ROOMS_BINARY + "' " + args;
  // The shell starts the program in the background, sends it TERM after the sleep, and waits for
  // it, so the group's status is the program's own. One killed by the signal would give 128 + 15 =
  // 143, so a 0 means it handled the signal and ended normally.
  std::string cmd = runFor == 0 ? program + " 2>&1"
                                : "{ " + program + " & pid=$!; sleep " + std::to_string(runFor) +
                                      "; kill -TERM $pid; wait $pid; } 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for one.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
}  // namespace

TEST(RoomsLoss, TheProgramRefusesABadShareAtStart) {
  auto [status, out] = RunRooms("--port 0 --drop-unreliable 150");
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("--drop-unreliable needs a share from 0 to 100, not \"150\""), std::string::npos) << out;
  EXPECT_EQ(out.find("listening"), std::string::npos) << "it never started: " << out;
}

TEST(RoomsLoss, TheProgramSaysOnceAtStartThatItDrops) {
  auto [status, out] = RunRooms("--port 0 --drop-unreliable 10", 1);
  EXPECT_EQ(status, 0) << out;
  const std::string line = "dropping 10% of the unreliable datagrams relayed";
  size_t at = out.find(line);
  ASSERT_NE(at, std::string::npos) << out;
  // The second search begins one character past the first hit, so it finds only a repeat.
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "said more than once: " << out;
  auto [plainStatus, plain] = RunRooms("--port 0", 1);
  EXPECT_EQ(plainStatus, 0) << plain;
  EXPECT_NE(plain.find("listening"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("dropping"), std::string::npos) << plain;
}
