// Room servers behind one directory: two clients on two servers meet at random, by a code and by
// two creators of one name; a kept seat comes back through another server; a server killed drops
// out; redirects that go round are refused; two real games on two servers play a shot.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "common/Redis.h"
#include "platform/engine/Engine.h"
#include "platform/net/RoomClient.h"
#include "platform/net/wire/Names.h"
#include "rooms/RoomServer.h"
#include "rooms/RoomService.h"
#include "rooms/ServerConfig.h"
#include "support/FreePort.h"
#include "support/OnlineMatchHelpers.h"
#include "support/RedisServer.h"
#include "support/TempDir.h"
#include "support/TwoDevices.h"

using namespace eng;
using namespace eng::net;
using kel::testing::ChildProcess;
using kel::testing::RedisServer;
using Clock = std::chrono::steady_clock;

namespace {

// Limit for a single wait in PumpUntil or PollRedis, not for a whole test. A wait that succeeds
// returns as soon as its condition holds, so the length costs time only when something has failed.
constexpr auto kDeadline = std::chrono::seconds(20);
// Put in front of "servers", "server:<host>:<port>", "open:<version>" and "room:<version> <name>"
// by the checks that look into Redis. It has to match what the servers write, or those polls wait
// on keys that never appear.
const std::string kPrefix = "kelvara:rooms:";

// A game's network side without the game: its own engine and RoomClient, and each notification
// written down as a short string. The tests compare these strings whole, as in "randomFailed:4" or
// "enter:2", so changing a format below means changing the checks with it.
struct Client : RoomListener {
  Engine engine;
  RoomClient* net;
  std::vector<std::string> events;  // notifications, in order
  // Text of the latest refusal, empty until there is one. It is kept out of events so that those
  // compare by code alone, whatever the wording.
  std::string lastFailure;

  // The listener is added before the first frame is run, so nothing reported from that frame on is
  // missed.
  Client() {
    net = &engine.AddSubsystem<RoomClient>(engine);
    net->AddListener(this);
    engine.Frame(1 / 60.f);
  }
  // The body of a destructor runs before the members are destroyed, so the engine and the
  // RoomClient added to it still exist when the listener is taken off.
  ~Client() override { net->RemoveListener(this); }

  void OnConnected() override { events.push_back("connected"); }
  void OnJoinedRoom(int n) override { events.push_back("joined:" + std::to_string(n)); }
  void OnJoinRandomFailed(int code, const std::string& m) override { Failed("randomFailed", code, m); }
  void OnCreateRoomFailed(int code, const std::string& m) override { Failed("createFailed", code, m); }
  void OnJoinRoomFailed(int code, const std::string& m) override { Failed("joinFailed", code, m); }
  // The cause is dropped and only the name kept. The string must begin with "disconnected",
  // because Clean looks for that word at the start.
  void OnDisconnected(DisconnectCause, const std::string& name) override {
    events.push_back("disconnected:" + name);
  }
  void OnPlayerEnteredRoom(const Player& p) override {
    events.push_back("enter:" + std::to_string(p.actorNumber));
  }
  void OnPlayerReturned(const Player& p) override {
    events.push_back("return:" + std::to_string(p.actorNumber));
  }

  // Shared by the three refusals. Each passes a word containing "Failed", which is what Clean
  // searches for; a new kind of refusal needs it too, or it would pass unnoticed.
  void Failed(const std::string& what, int code, const std::string& message) {
    events.push_back(what + ":" + std::to_string(code));
    lastFailure = message;
  }
  // Counts whole strings, not prefixes: "joined:2" does not match "joined:21", and "enter" alone
  // matches nothing.
  int Count(const std::string& e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), e));
  }
  bool Has(const std::string& e) const { return Count(e) > 0; }
  // No refusal and no disconnection among the notifications.
  bool Clean() const {
    // rfind with position 0 is a starts-with test. So "connected" passes, while "disconnected:"
    // with any name does not. Only what is still in events counts: a test that clears the list
    // also forgets earlier refusals.
    return std::none_of(events.begin(), events.end(), [](const std::string& e) {
      return e.find("Failed") != std::string::npos || e.rfind("disconnected", 0) == 0;
    });
  }
  std::string Events() const {
    std::string out;
    for (auto& e : events) out += e + " ";
    return out;
  }
};

using Clients = std::vector<Client*>;

// Runs one frame on each listed client, then asks the condition, about once a millisecond. A
// client left out of the list gets no frames from this loop, so a test lists everyone whose view
// it waits on. The condition is asked only after a frame, and false means kDeadline passed without
// it holding.
bool PumpUntil(const Clients& cs, const std::function<bool()>& done) {
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    for (auto* c : cs) c->engine.Frame(1 / 60.f);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

::testing::AssertionResult Connect(Client& c, uint16_t port) {
  // Returns a result instead of asserting, so the caller's ASSERT_TRUE stops the test itself and
  // prints the reason. Only this client gets frames while it connects; others already in a room
  // wait meanwhile.
  if (!c.net->Connect("127.0.0.1", port, "carrom_v1")) return ::testing::AssertionFailure() << "no connect";
  if (!PumpUntil({&c}, [&] { return c.net->IsConnected(); }))
    return ::testing::AssertionFailure() << "never connected to " << port << ": " << c.Events();
  return ::testing::AssertionSuccess();
}

// Both in one room of two.
bool Together(Client& a, Client& b) {
  // The names are compared because each client could be sitting in a room of its own. Both counts
  // are checked because the joiner may be inside before the creator has heard of the arrival.
  return a.net->InRoom() && b.net->InRoom() && a.net->RoomName() == b.net->RoomName() &&
         a.net->PlayerCount() == 2 && b.net->PlayerCount() == 2;
}

// For rooms that JoinRandomRoom is meant to find.
const RoomOptions kListed{2, true, true, 0, -1};
// For rooms reached by name only: a random search passes them over. The test of a kept seat makes
// its room with these too.
const RoomOptions kPrivate{2, false, true, 0, 30000};

// Port 0 lets the system pick a free port, so servers started side by side do not collide; the
// real one is read back after Start. Five renewals of 200 ms fit into one expiry of 1000 ms, so
// one late renewal does not drop a live server, yet a dead one is gone after about a second.
rooms::ServerConfig FastConfig(const std::string& redis) {
  rooms::ServerConfig c;
  c.listen = "127.0.0.1";
  c.port = 0;
  c.redis = redis;
  c.directoryRenewMs = 200;
  c.directoryTtlMs = 1000;
  return c;
}

// Two room servers on one directory: two processes' worth of RoomService on one Redis, or two
// threads of one RoomService on the process's own.
enum class Shared { Redis, Threads };
// GoogleTest finds this by the type's namespace and uses it to print the parameter, so it must
// stay in the same namespace as Shared.
void PrintTo(Shared s, std::ostream* os) {
  *os << (s == Shared::Redis ? "two services on Redis" : "two threads");
}

// Runs each test once for each way of sharing a directory. Client a_ is always connected to the
// first port and b_ to the second, so whatever brings the two together has crossed from one server
// to the other.
class RoomsDirectory : public ::testing::TestWithParam<Shared> {
 protected:
  // Redis has to answer before the services are made, since they are given its address. A fatal
  // failure in SetUp keeps the test body from running, so the bodies may rely on two ports and two
  // connected clients.
  void SetUp() override {
    if (GetParam() == Shared::Redis) {
      redis_ = std::make_unique<RedisServer>();
      ASSERT_TRUE(redis_->ready()) << redis_->why();
      for (int i = 0; i < 2; ++i)
        services_.push_back(std::make_unique<rooms::RoomService>(FastConfig(redis_->addressText())));
    } else {
      // No Redis address, and two threads in one service: each thread has a port of its own, so
      // this case also ends with two ports to connect to.
      rooms::ServerConfig c = FastConfig("");
      c.threads = 2;
      services_.push_back(std::make_unique<rooms::RoomService>(c));
    }
    for (auto& s : services_) {
      std::string error;
      ASSERT_TRUE(s->Start(error)) << error;
      // Ports are known only after Start, because the configuration asks for port 0. Redis gives
      // two services with one port each, Threads one service with two; either way the list must
      // come to two.
      for (size_t i = 0; i < s->size(); ++i) ports_.push_back(s->port(i));
    }
    ASSERT_EQ(ports_.size(), 2u);
    ASSERT_NE(ports_[0], ports_[1]);
    ASSERT_TRUE(Connect(a_, ports_[0]));
    ASSERT_TRUE(Connect(b_, ports_[1]));
  }

  // Neither heard of anything but its own connection, join and the other's arrival.
  void ExpectNothingNew() {
    // A second "connected" would mean that being sent to another server had shown through to the
    // game. A test that clears events must put "connected" back before calling this.
    for (Client* c : {&a_, &b_}) {
      EXPECT_EQ(c->Count("connected"), 1) << c->Events();
      EXPECT_TRUE(c->Clean()) << c->Events();
    }
  }

  // The order of these members matters. They are destroyed from the last to the first: the clients
  // go, then the services, and Redis only after the services that talk to it.
  std::unique_ptr<RedisServer> redis_;
  std::vector<std::unique_ptr<rooms::RoomService>> services_;
  std::vector<uint16_t> ports_;
  Client a_, b_;
};

TEST_P(RoomsDirectory, TwoSearchersOnTwoServersMeetAtRandom) {
  ASSERT_TRUE(a_.net->JoinRandomRoom());
  // Waits for the refusal before creating, so the room b_ finds later is one that a_ made after an
  // empty search.
  ASSERT_TRUE(PumpUntil({&a_}, [&] { return a_.Has("randomFailed:4"); })) << a_.Events();
  ASSERT_TRUE(a_.net->CreateRoom("", kListed));
  ASSERT_TRUE(PumpUntil({&a_}, [&] { return a_.net->InRoom(); })) << a_.Events();
  a_.events.clear();  // the search that found nobody is the game's own business
  // ExpectNothingNew wants exactly one "connected", so the one just cleared is put back; another
  // one after this point would still be caught.
  a_.events.push_back("connected");
  ASSERT_TRUE(b_.net->JoinRandomRoom());
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return Together(a_, b_); })) << a_.Events() << "/ " << b_.Events();
  // The creator holds number 1, so the searcher is given 2 and the creator hears of the same 2.
  EXPECT_TRUE(b_.Has("joined:2"));
  EXPECT_TRUE(a_.Has("enter:2"));
  ExpectNothingNew();
}

TEST_P(RoomsDirectory, AJoinerOnAnotherServerFindsAPrivateRoomByItsCode) {
  ASSERT_TRUE(a_.net->CreateRoom("5678", kPrivate));
  ASSERT_TRUE(PumpUntil({&a_}, [&] { return a_.net->InRoom(); })) << a_.Events();
  // b_ asks the server that does not hold the room, so the code has to be looked up in the
  // directory.
  ASSERT_TRUE(b_.net->JoinRoom("5678"));
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return Together(a_, b_); })) << a_.Events() << "/ " << b_.Events();
  EXPECT_EQ(b_.net->RoomName(), "5678");
  ExpectNothingNew();
  // A private room is not for random matching, whichever server is asked.
  Client c;
  ASSERT_TRUE(Connect(c, ports_[1]));
  ASSERT_TRUE(c.net->JoinRandomRoom());
  EXPECT_TRUE(PumpUntil({&a_, &b_, &c}, [&] { return c.Has("randomFailed:4"); })) << c.Events();
}

TEST_P(RoomsDirectory, TwoCreatorsOfOneNameOnTwoServersLandInOneRoom) {
  ASSERT_TRUE(a_.net->JoinOrCreateRoom("1234", kPrivate));
  // Both requests are made before either client is given a frame, so neither waits on the other's
  // result. Whichever server gets the name, the other client must end in that room, and the checks
  // below do not care which one it was.
  ASSERT_TRUE(b_.net->JoinOrCreateRoom("1234", kPrivate));
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return Together(a_, b_); })) << a_.Events() << "/ " << b_.Events();
  EXPECT_EQ(a_.net->RoomName(), "1234");
  ExpectNothingNew();
  // Without "or join", the second creator of a name held elsewhere is told it is taken.
  Client c;
  ASSERT_TRUE(Connect(c, ports_[1]));
  ASSERT_TRUE(c.net->CreateRoom("1234", kPrivate));
  EXPECT_TRUE(PumpUntil({&a_, &b_, &c}, [&] { return c.Has("createFailed:5"); })) << c.Events();
}

TEST_P(RoomsDirectory, AKeptSeatComesBackThroughAnotherServer) {
  ASSERT_TRUE(a_.net->CreateRoom("4321", kPrivate));
  ASSERT_TRUE(PumpUntil({&a_}, [&] { return a_.net->InRoom(); }));
  ASSERT_TRUE(b_.net->JoinRoom("4321"));
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return Together(a_, b_); }));
  // b leaves keeping his seat and comes back in through the server he first reached.
  ASSERT_TRUE(b_.net->LeaveRoom(true));
  b_.net->Disconnect();
  // Waits until a_ has seen the seat empty, so that the "return:2" looked for below is a real
  // change and not something from before.
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return a_.net->Players().size() == 1; }));
  ASSERT_TRUE(Connect(b_, ports_[1]));
  // Drops everything up to the new connection, so the checks below speak of the rejoin alone: no
  // refusal, no disconnection and no further "connected".
  b_.events.clear();
  ASSERT_TRUE(b_.net->ReconnectAndRejoin());
  ASSERT_TRUE(PumpUntil({&a_, &b_}, [&] { return Together(a_, b_); })) << b_.Events();
  // "return" and not "enter": a_ is told that the same player came back, and b_ gets his old
  // number 2 instead of a new 3.
  EXPECT_TRUE(a_.Has("return:2")) << a_.Events();
  EXPECT_EQ(b_.net->LocalActor(), 2);
  EXPECT_TRUE(b_.Clean()) << b_.Events();
  EXPECT_EQ(b_.Count("connected"), 0) << "a redirect is no new connection for the game: " << b_.Events();
}

// The last part names the cases, so they run as SharedBy/RoomsDirectory.<test>/Redis and the same
// with /Threads.
INSTANTIATE_TEST_SUITE_P(SharedBy, RoomsDirectory, ::testing::Values(Shared::Redis, Shared::Threads),
                         [](const auto& info) { return info.param == Shared::Redis ? "Redis" : "Threads"; });

// ---- real processes on one Redis ----

// kelvara-rooms with its own config and flags; its port once it says it listens, else 0.
int StartRooms(ChildProcess& p, const std::string& dir, const std::string& name,
               const std::vector<std::string>& args) {
  const std::string config = dir + "/" + name + ".json";
  // The stream is a temporary, closed at the end of this statement, so the settings are written
  // out before the process starts and reads them.
  std::ofstream(config) << R"({"listen": "127.0.0.1", "directoryRenewMs": 200, "directoryTtlMs": 1000})"
                        << "\n";
  std::vector<std::string> argv = {KELVARA_ROOMS_BINARY, "--config", config, "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string why;
  if (!p.Start(argv, dir + "/" + name + "-stderr.txt", &why)) return 0;
  const std::string marker = "listening on 127.0.0.1:";
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    const std::string text = p.StderrText();
    if (size_t at = text.find(marker); at != std::string::npos && text.find('\n', at) != std::string::npos)
      return std::atoi(text.c_str() + at + marker.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Like PumpUntil, but gives no client any frames: for conditions that show in Redis and need
// nothing more from a client.
bool PollRedis(const std::function<bool()>& done) {
  for (auto end = Clock::now() + kDeadline; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Registers three servers, kills the first while a client sits in its listed room, then checks
// that the registration expires, that the room leaves the pool, and that the two servers left can
// still match players with each other.
TEST(RoomsDirectoryProcesses, AServerKilledDropsOutWithinItsExpiryAndNewMatchesGoToTheOthers) {
  RedisServer redis;
  ASSERT_TRUE(redis.ready()) << redis.why();
  const std::string dir = kel::testing::MakeTempDir("rooms-directory");
  ASSERT_FALSE(dir.empty());
  ChildProcess procs[3];
  int ports[3];
  for (int i = 0; i < 3; ++i) {
    ports[i] = StartRooms(procs[i], dir, "rooms" + std::to_string(i), {"--redis", redis.addressText()});
    ASSERT_GT(ports[i], 0) << procs[i].StderrTail(10);
  }
  svc::RedisConnection r(redis.address());
  // A server that says it listens need not be in Redis yet, so the test waits until all three are.
  ASSERT_TRUE(PollRedis([&] { return r.Command({"SCARD", kPrefix + "servers"}).integer == 3; }));
  const std::string dead = kPrefix + "server:127.0.0.1:" + std::to_string(ports[0]);
  // PTTL answers -1 for a key with no expiry and -2 for a missing key, so a value above 0 shows
  // both that the server is registered and that the entry will run out by itself. The upper bound
  // is the directoryTtlMs that StartRooms writes.
  const long long ttl = r.Command({"PTTL", dead}).integer;
  EXPECT_GT(ttl, 0);
  EXPECT_LE(ttl, 1000) << "a registration outlives its expiry";
  // StartRooms sets no client limit, so this is the default for one thread.
  EXPECT_EQ(r.Command({"HGET", dead, "capacity"}).text, "4000");

  {
    // The client lives until after the kill, so the server dies with its room occupied.
    Client first;
    ASSERT_TRUE(Connect(first, ports[0]));
    ASSERT_TRUE(first.net->CreateRoom("", kListed));
    ASSERT_TRUE(PumpUntil({&first}, [&] { return first.net->InRoom(); }));
    // Without this wait the server could be killed before its room was ever in the pool, and the
    // checks below would pass without showing anything.
    ASSERT_TRUE(PollRedis([&] { return r.Command({"ZCARD", kPrefix + "open:carrom_v1"}).integer == 1; }));
    // A kill gives the process no chance to take its registration back; only the expiry can. The
    // Stop at the end of the test shows the other way out.
    procs[0].Kill();
  }
  const auto killed = Clock::now();
  ASSERT_TRUE(PollRedis([&] { return r.Command({"EXISTS", dead}).integer == 0; }));
  const double gone = std::chrono::duration<double>(Clock::now() - killed).count();
  // Printed and not checked, since the time depends on when the last renewal fell: killed 150 ms
  // after one, the server has about 0.85 s left.
  std::printf("a killed server's registration went %.2f s after the kill (expiry 1 s)\n", gone);

  // Its room is no match any more: the searcher is not sent to a dead server, and the pool is
  // cleaned of it.
  Client second, third;
  ASSERT_TRUE(Connect(second, ports[1]));
  ASSERT_TRUE(second.net->JoinRandomRoom());
  ASSERT_TRUE(PumpUntil({&second}, [&] { return second.Has("randomFailed:4"); })) << second.Events();
  EXPECT_TRUE(PollRedis([&] { return r.Command({"ZCARD", kPrefix + "open:carrom_v1"}).integer == 0; }));
  ASSERT_TRUE(second.net->CreateRoom("", kListed));
  ASSERT_TRUE(PumpUntil({&second}, [&] { return second.net->InRoom(); }));
  ASSERT_TRUE(Connect(third, ports[2]));
  ASSERT_TRUE(third.net->JoinRandomRoom());
  // The third client asked a different server from the second's, so the match also shows that the
  // two survivors still share the directory.
  ASSERT_TRUE(PumpUntil({&second, &third}, [&] { return Together(second, third); })) << third.Events();
  EXPECT_TRUE(third.Clean()) << third.Events();
  // The survivors' next reports drop it from the list of servers.
  EXPECT_TRUE(PollRedis([&] { return r.Command({"SCARD", kPrefix + "servers"}).integer == 2; }));
  for (int i = 1; i < 3; ++i) procs[i].Stop(5, true);
  // A clean stop takes the registration with it at once.
  EXPECT_EQ(r.Command({"SCARD", kPrefix + "servers"}).integer, 0);
  std::error_code ec;
  // The overload with an error code does not throw, so a directory that cannot be removed does not
  // fail the test.
  std::filesystem::remove_all(dir, ec);
}

TEST(RoomsDirectoryProcesses, WithRedisAwayAServerKeepsMakingAndServingRoomsOfItsOwn) {
  // A port picked as free, so that calls to Redis find nobody there. It is a stream port because
  // Redis is spoken to over TCP.
  const int nobody = kel::testing::FreeLoopbackPort(SOCK_STREAM);
  ASSERT_GT(nobody, 0);
  rooms::RoomService service(FastConfig("127.0.0.1:" + std::to_string(nobody)));
  std::string error;
  // Start must succeed although Redis cannot be reached.
  ASSERT_TRUE(service.Start(error)) << error;
  Client a, b;
  ASSERT_TRUE(Connect(a, service.port(0)));
  ASSERT_TRUE(Connect(b, service.port(0)));
  ASSERT_TRUE(a.net->CreateRoom("2468", kPrivate));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.net->InRoom(); })) << a.Events();
  ASSERT_TRUE(b.net->JoinRoom("2468"));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Together(a, b); })) << b.Events();
  EXPECT_TRUE(a.Clean() && b.Clean()) << a.Events() << "/ " << b.Events();
}

// Redis stopped under a running server and started again on the same port: meanwhile the server
// serves its rooms and makes new ones; afterwards it is registered again and holds its names again,
// so a client on another server finds them.
TEST(RoomsDirectoryProcesses, AServerOutlivesARedisRestartAndClaimsItsRoomsBack) {
  const std::string dir = kel::testing::MakeTempDir("rooms-redis-restart");
  ASSERT_FALSE(dir.empty());
  // Picked once and used for both starts: the services keep the address they were given, so the
  // second Redis has to come up where the first one was.
  const int port = kel::testing::FreeLoopbackPort(SOCK_STREAM);
  ASSERT_GT(port, 0);
  ChildProcess redis;
  // Saving is off in both forms, so the second start begins with no keys. The check is an EXPECT
  // because an ASSERT would leave only the lambda; if the start fails, the poll that follows each
  // call stops the test.
  auto startRedis = [&] {
    std::string why;
    EXPECT_TRUE(redis.Start({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
                             "--save", "", "--appendonly", "no", "--dir", dir},
                            dir + "/redis.log", &why))
        << why;
  };
  startRedis();
  svc::RedisConnection r({"127.0.0.1", port});
  ASSERT_TRUE(PollRedis([&] { return r.Command({"PING"}).text == "PONG"; }));
  const std::string address = "127.0.0.1:" + std::to_string(port);
  rooms::RoomService one(FastConfig(address)), two(FastConfig(address));
  std::string error;
  ASSERT_TRUE(one.Start(error)) << error;
  ASSERT_TRUE(two.Start(error)) << error;
  Client a, b, c;
  ASSERT_TRUE(Connect(a, one.port(0)));
  // Claimed while Redis is up, while "2222" below is made while it is down. After the restart both
  // must be there: one claimed again, the other for the first time.
  ASSERT_TRUE(a.net->CreateRoom("1111", kPrivate));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net->InRoom(); }));

  redis.Kill();
  // Its own rooms, old and new, are still served.
  ASSERT_TRUE(Connect(b, one.port(0)));
  ASSERT_TRUE(b.net->JoinRoom("1111"));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Together(a, b); })) << b.Events();
  // Not done through Connect, which would give frames to c alone; this way a and b are kept going
  // too.
  ASSERT_TRUE(c.net->Connect("127.0.0.1", one.port(0), "carrom_v1"));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net->IsConnected(); }));
  ASSERT_TRUE(c.net->CreateRoom("2222", kPrivate));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net->InRoom(); })) << c.Events();

  startRedis();  // empty: nothing of before survived
  // Redis came back empty, so these keys can only have been written since the restart. The value
  // under a room's name is the address of the server holding it.
  ASSERT_TRUE(PollRedis([&] {
    return r.Command({"GET", kPrefix + "room:carrom_v1 2222"}).text ==
               "127.0.0.1:" + std::to_string(one.port(0)) &&
           r.Command({"EXISTS", kPrefix + "room:carrom_v1 1111"}).integer == 1 &&
           // Both servers have reached the new Redis: neither still waits out the pause it takes
           // after a failed call (until then it answers joins from its own rooms alone).
           r.Command({"SCARD", kPrefix + "servers"}).integer == 2;
  })) << "the rooms were not claimed again";
  Client d;
  // Goes to the server that does not hold the room, so joining works only through the claim just
  // checked.
  ASSERT_TRUE(Connect(d, two.port(0)));
  ASSERT_TRUE(d.net->JoinRoom("2222"));
  ASSERT_TRUE(PumpUntil({&c, &d}, [&] { return Together(c, d); })) << d.Events();
  // Redis goes first, so both services have to stop without it.
  redis.Kill();
  one.Stop();
  two.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// ---- what a redirect tells a game ----

// Two servers on one in-process directory, driven through in-process connections: what the one
// that does not hold the room sends.
TEST(RoomsRedirect, AGameThatCannotFollowARedirectGetsAClearRefusalAfterIt) {
  // Declared before the servers that open it, so it is destroyed after them.
  rooms::LocalDirectoryHub hub;
  rooms::ServerConfig c = FastConfig("");
  rooms::RoomServer holder(c, hub.Open()), other(c, hub.Open());
  std::string error;
  // The clients are in-process, but the servers are started for real because the redirect has to
  // carry a port, which exists only after Start.
  ASSERT_TRUE(holder.Start(error)) << error;
  ASSERT_TRUE(other.Start(error)) << error;
  auto say = [](rooms::RoomServer& s, uint32_t id, const auto& m) { s.ReceiveLocal(id, msg::Encode(m)); };
  uint32_t a = holder.ConnectLocal("10.0.0.1"), b = other.ConnectLocal("10.0.0.2");
  say(holder, a, msg::Hello{"carrom_v1"});
  say(holder, a, msg::CreateRoom{"5678", kPrivate, false});
  ASSERT_NE(holder.RoomNamed("carrom_v1", "5678"), nullptr);
  say(other, b, msg::Hello{"carrom_v1"});
  other.TakeLocal(b);  // the welcome
  struct Case {
    const char* what;
    std::function<void()> ask;
    // Which request the refusal must name, so the game can tell what failed.
    msg::JoinOp op;
  } cases[] = {
      {"join", [&] { say(other, b, msg::JoinRoom{"5678"}); }, msg::JoinOp::Join},
      {"join or create",
       [&] {
         // The last value asks to join if the room exists. The refusal still names Create, not
         // Join.
         say(other, b, msg::CreateRoom{"5678", kPrivate, true});
       },
       msg::JoinOp::Create},
      {"rejoin",
       [&] {
         // The room has no actor 99, and the answer is a redirect all the same: whether the seat
         // exists is for the server holding the room to say.
         say(other, b, msg::Rejoin{"5678", 99});
       },
       msg::JoinOp::Rejoin},
  };
  for (auto& k : cases) {
    k.ask();
    // Takes what is waiting and leaves the queue empty, so each case counts only its own two
    // messages.
    auto sent = other.TakeLocal(b);
    ASSERT_EQ(sent.size(), 2u) << k.what;
    std::string why;
    auto first = msg::DecodeServer(sent[0].data(), sent[0].size(), why);
    ASSERT_TRUE(first && std::holds_alternative<msg::Redirect>(*first)) << k.what << ": " << why;
    EXPECT_EQ(std::get<msg::Redirect>(*first).port, holder.port()) << k.what;
    EXPECT_EQ(std::get<msg::Redirect>(*first).host, "127.0.0.1") << k.what;
    // What an older game reads: the redirect is a kind it does not know, then this.
    auto second = msg::DecodeServer(sent[1].data(), sent[1].size(), why);
    ASSERT_TRUE(second && std::holds_alternative<msg::JoinFailed>(*second)) << k.what;
    auto& failed = std::get<msg::JoinFailed>(*second);
    EXPECT_EQ(failed.op, k.op) << k.what;
    EXPECT_EQ(failed.code, static_cast<uint16_t>(JoinError::Moved)) << k.what;
    EXPECT_NE(failed.message.find("127.0.0.1:" + std::to_string(holder.port())), std::string::npos)
        << failed.message;
  }
  // A name nobody holds is refused where it was asked, as before.
  say(other, b, msg::JoinRoom{"9999"});
  auto sent = other.TakeLocal(b);
  // One message: with nobody to point to, the refusal comes without a redirect before it.
  ASSERT_EQ(sent.size(), 1u);
  std::string why;
  auto refused = msg::DecodeServer(sent[0].data(), sent[0].size(), why);
  ASSERT_TRUE(refused && std::holds_alternative<msg::JoinFailed>(*refused));
  EXPECT_EQ(std::get<msg::JoinFailed>(*refused).code, static_cast<uint16_t>(JoinError::NoSuchRoom));
}

// Bytes that cannot be decoded count as not being an M, so a check with this fails instead of
// reading an empty value.
template <class M>
bool IsA(const std::vector<uint8_t>& bytes) {
  std::string why;
  auto m = msg::DecodeServer(bytes.data(), bytes.size(), why);
  return m && std::holds_alternative<M>(*m);
}

// A new room, named or not, goes to a server clearly lighter than the one asked; that one keeps it.
TEST(RoomsRedirect, ANewRoomGoesToAClearlyLighterServer) {
  rooms::LocalDirectoryHub hub;
  rooms::ServerConfig c = FastConfig("");
  // Lowered so that a small crowd is a heavy load: the 20 clients below fill half of the busy
  // server while the other stands empty.
  c.maxClients = 40;
  rooms::RoomServer busy(c, hub.Open()), light(c, hub.Open());
  std::string error;
  ASSERT_TRUE(busy.Start(error)) << error;
  ASSERT_TRUE(light.Start(error)) << error;
  auto greeted = [](rooms::RoomServer& s, const std::string& ip) {
    uint32_t id = s.ConnectLocal(ip);
    s.ReceiveLocal(id, msg::Encode(msg::Hello{"carrom_v1"}));
    s.TakeLocal(id);
    return id;
  };
  for (int i = 0; i < 20; ++i) greeted(busy, "10.0.1." + std::to_string(i));
  // Polled after the crowd has come; loads reported earlier would show two empty servers and no
  // reason to send anyone on.
  busy.Poll(0);  // both report their loads
  light.Poll(0);
  for (std::string name : {"", "7777"}) {
    uint32_t creator = greeted(busy, "10.0.2.1");
    busy.ReceiveLocal(creator, msg::Encode(msg::CreateRoom{name, kListed, false}));
    auto sent = busy.TakeLocal(creator);
    ASSERT_EQ(sent.size(), 2u) << "\"" << name << "\"";
    ASSERT_TRUE(IsA<msg::Redirect>(sent[0])) << "\"" << name << "\"";
    std::string why;
    auto to = std::get<msg::Redirect>(*msg::DecodeServer(sent[0].data(), sent[0].size(), why));
    EXPECT_EQ(to.port, light.port());
    // Leaves before asking the other server, as a redirected game would, so the busy server is
    // back to its 20 clients for the next name.
    busy.DisconnectLocal(creator);
    uint32_t there = greeted(light, "10.0.2.1");
    light.ReceiveLocal(there, msg::Encode(msg::CreateRoom{name, kListed, false}));
    sent = light.TakeLocal(there);
    // A single message means no redirect: the lighter server must keep the room, or the two would
    // pass a creator back and forth.
    ASSERT_EQ(sent.size(), 1u) << "\"" << name << "\"";
    EXPECT_TRUE(IsA<msg::Joined>(sent[0])) << "the lighter server sent it back";
  }
  EXPECT_NE(light.RoomNamed("carrom_v1", "7777"), nullptr);
  EXPECT_EQ(busy.roomCount(), 0);
}

// An ENet host that welcomes a client and sends every request on to the next port, as a
// misconfigured set of servers would.
class Redirector {
 public:
  // The zeroed address leaves the port at 0 for the system to choose, so it has to be read back
  // from the socket. It is known before the thread runs, which lets a ring be linked up first.
  Redirector() {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    host_ = enet_host_create(&a, 8, kChannelCount, 0, 0);
    if (!host_) return;
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
  }
  // The order matters: Run uses the host until the thread has been joined, so the host may be
  // destroyed only after that.
  ~Redirector() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  uint16_t port() const { return port_; }
  // next_ is set before the thread starts and not changed afterwards, so the thread reads it
  // without a lock. To be called once: assigning to a thread that is still joinable ends the
  // program.
  void SendTo(uint16_t next) {
    next_ = next;
    thread_ = std::thread([this] { Run(); });
  }

 private:
  void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    enet_peer_send(peer, kReliable,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  void Run() {
    while (!stop_) {
      ENetEvent ev;
      // The wait of 5 ms bounds how long a stop can go unnoticed. Connections and disconnections
      // need no answer, as ENet does the handshake itself.
      if (enet_host_service(host_, &ev, 5) <= 0 || ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      std::string why;
      auto m = msg::DecodeClient(ev.packet->data, ev.packet->dataLength, why);
      // Destroyed only after decoding, which reads the packet's own bytes. ENet leaves received
      // packets to the caller, so this comes before the early continue.
      enet_packet_destroy(ev.packet);
      if (!m) continue;
      if (std::holds_alternative<msg::Hello>(*m)) {
        Send(ev.peer, msg::Encode(msg::Welcome{0}));
      } else if (std::holds_alternative<msg::JoinRoom>(*m)) {
        // The same pair that a room server sends, in the same order: the redirect, then the Moved
        // refusal.
        Send(ev.peer, msg::Encode(msg::Redirect{"127.0.0.1", next_}));
        Send(ev.peer, msg::Encode(msg::JoinFailed{msg::JoinOp::Join, static_cast<uint16_t>(JoinError::Moved),
                                                  "moved"}));
      }
      // Sends the answers now instead of at the next call to enet_host_service.
      enet_host_flush(host_);
    }
  }
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  uint16_t next_ = 0;
  // Atomic because the destructor sets it on one thread while Run reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(RoomsRedirect, ServersThatSendAGameRoundAreRefusedAsOneJoinFailure) {
  struct Case {
    const char* what;
    int servers;   // each sends on to the next; the last back to the first
    int loopBack;  // where the last one sends to
    int visits;    // servers the refusal names
  } cases[] = {
      {"two that send to each other", 2, 0, 3},
      {"a chain longer than the hops allowed", 6, 5, 5},
  };
  for (auto& k : cases) {
    // Held by pointer because a Redirector cannot be moved: it has an atomic, and its thread keeps
    // its address. All are made before any is linked, since each needs the next one's port.
    std::vector<std::unique_ptr<Redirector>> ring;
    for (int i = 0; i < k.servers; ++i) ring.push_back(std::make_unique<Redirector>());
    for (int i = 0; i < k.servers; ++i)
      ring[i]->SendTo(i + 1 < k.servers ? ring[i + 1]->port() : ring[k.loopBack]->port());
    Client c;
    ASSERT_TRUE(Connect(c, ring[0]->port())) << k.what;
    ASSERT_TRUE(c.net->JoinRoom("5678"));
    const std::string refused = "joinFailed:" + std::to_string(static_cast<int>(JoinError::TooManyRedirects));
    ASSERT_TRUE(PumpUntil({&c}, [&] { return c.Has(refused); })) << k.what << ": " << c.Events();
    // Let anything more that would come arrive.
    for (int i = 0; i < 100; ++i)
      c.engine.Frame(1 / 60.f), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The whole list is compared: the Moved refusals and the changes of server on the way must not
    // reach the game, which hears one failure at the end.
    EXPECT_EQ(c.events, (std::vector<std::string>{"connected", refused})) << k.what;
    // An address has one colon, between host and port, so counting colons counts the servers
    // named. A colon anywhere else in the message would upset this.
    EXPECT_EQ(std::count(c.lastFailure.begin(), c.lastFailure.end(), ':'), k.visits) << c.lastFailure;
    EXPECT_TRUE(c.net->IsConnected()) << k.what << ": the game stays connected where it was sent last";
  }
}

// ---- settings ----

TEST(RoomsConfig, ThreadsRedisAndAdvertiseAreReadAndCheckedTogether) {
  rooms::ServerConfig c;
  std::string error;
  ASSERT_TRUE(rooms::ParseServerConfigJson(
      R"({"threads": 4, "maxClients": 10000, "redis": "10.0.0.5:6380", "advertise": "rooms1.example",
          "directoryRenewMs": 1000, "directoryTtlMs": 3000})",
      c, error))
      << error;
  EXPECT_EQ(c.threads, 4);
  // 10000 clients over 4 threads.
  EXPECT_EQ(c.clientsPerThread(), 2500);
  EXPECT_EQ(c.advertisedHost(), "rooms1.example");
  EXPECT_EQ(rooms::ServerConfig{}.advertisedHost(), "127.0.0.1");
  // Some break a rule alone, others only in combination: 9000 clients on 2 threads make 4500 each,
  // over the 4000 one thread may have, and 2 threads from port 65535 would need port 65536. A
  // renewal as long as the expiry is refused too.
  const char* bad[] = {
      R"({"threads": 0})",
      R"({"threads": 65})",
      R"({"maxClients": 9000, "threads": 2})",
      R"({"redis": "nowhere:port"})",
      R"({"advertise": "two words"})",
      R"({"advertise": "host:7710"})",
      R"({"directoryRenewMs": 5000, "directoryTtlMs": 5000})",
      R"({"port": 65535, "threads": 2})",
  };
  for (const char* text : bad) {
    rooms::ServerConfig untouched;
    std::string why;
    EXPECT_FALSE(rooms::ParseServerConfigJson(text, untouched, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
    // A refused text must leave the settings as they were, so even "threads": 65 leaves the
    // default of 1.
    EXPECT_EQ(untouched.threads, 1) << text;
  }
  auto cl =
      rooms::ParseCommandLine({"--threads", "3", "--redis", "127.0.0.1:6399", "--advertise", "10.1.2.3"});
  ASSERT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.config.threads, 3);
  EXPECT_EQ(cl.config.redis, "127.0.0.1:6399");
  EXPECT_EQ(cl.config.advertise, "10.1.2.3");
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--threads", "0"}, {"--threads", "x"}, {"--threads"}, {"--redis", ":1"}, {"--advertise", "a b"}})
    EXPECT_FALSE(rooms::ParseCommandLine(args).error.empty()) << args[0];
}

// The file alone may not fit (maxClients past one thread's 4,000) until the command line gives it
// the threads; and a flag may break what the file alone satisfied. Either way the outcome is that
// of all the settings together, whatever order the flags come in.
TEST(RoomsConfig, FileAndFlagsAreCheckedTogetherOnce) {
  // The process number keeps test runs side by side from writing over each other's file.
  const std::string path = testing::TempDir() + "/rooms_together_" + std::to_string(::getpid()) + ".json";
  struct Case {
    const char* file;
    std::vector<std::string> flags;  // the config flag is put in front, or after, of these
    bool ok;
    int threads, perThread;
  };
  // The share per thread is rounded up: 10000 on 3 threads gives 3334, as 3333 each would leave
  // one client without a place. 16000 fits on 4 threads at exactly 4000 each, but 3 would need
  // 5334. Port 65535 fits one thread and not two, unless a flag moves it. The last two numbers are
  // looked at only where the outcome is a success.
  const Case cases[] = {
      {R"({"maxClients": 16000})", {"--threads", "4"}, true, 4, 4000},
      {R"({"maxClients": 10000, "threads": 1})", {"--threads", "3"}, true, 3, 3334},
      {R"({"maxClients": 16000})", {}, false, 0, 0},
      {R"({"maxClients": 16000})", {"--threads", "3"}, false, 0, 0},
      {R"({"maxClients": 16000, "threads": 4})", {"--threads", "2"}, false, 0, 0},
      {R"({"threads": 2})", {"--port", "65535"}, false, 0, 0},
      {R"({"port": 65535})", {"--threads", "2"}, false, 0, 0},
      {R"({"port": 65535, "threads": 2})", {"--port", "7710"}, true, 2, 2000},
      {R"({"directoryRenewMs": 5000, "directoryTtlMs": 6000})", {"--redis", "127.0.0.1:6379"}, true, 1, 4000},
      {R"({"defaultPlayerTtlMs": 700000})", {"--threads", "2"}, false, 0, 0},
  };
  for (const Case& k : cases) {
    std::ofstream(path) << k.file;
    for (bool configFirst : {true, false}) {
      std::vector<std::string> args = k.flags;
      // With the config flag last, the file is named after the other flags; these must still win
      // over what it says.
      args.insert(configFirst ? args.begin() : args.end(), {"--config", path});
      auto cl = rooms::ParseCommandLine(args);
      EXPECT_EQ(cl.error.empty(), k.ok) << k.file << " " << testing::PrintToString(args) << ": " << cl.error;
      // Also skips a case that should have succeeded and did not: its failure is already recorded,
      // and the numbers would only add noise.
      if (!k.ok || !cl.error.empty()) continue;
      EXPECT_EQ(cl.config.threads, k.threads) << k.file;
      EXPECT_EQ(cl.config.clientsPerThread(), k.perThread) << k.file;
      std::string why;
      EXPECT_TRUE(rooms::CheckServerConfig(cl.config, why)) << why;
    }
  }
  // Read alone, the file is still checked whole.
  rooms::ServerConfig c;
  std::string why;
  // The same text passes above when the command line brings 4 threads; on its own it has one
  // thread, and the refusal must name the setting to blame.
  EXPECT_FALSE(rooms::ParseServerConfigJson(R"({"maxClients": 16000})", c, why));
  EXPECT_NE(why.find("maxClients"), std::string::npos) << why;
  std::remove(path.c_str());
}

// ---- two real games on two servers ----

TEST(RoomsDirectoryTwoDevices, TwoGamesOnTwoServersMeetAtRandomAndPlayAShot) {
  RedisServer redis;
  ASSERT_TRUE(redis.ready()) << redis.why();
  kel::testing::TwoDevices rooms(true, {"--redis", redis.addressText()});
  ASSERT_TRUE(rooms.ready()) << rooms.error();
  const std::string dir = kel::testing::MakeTempDir("rooms-second");
  ChildProcess second;
  // Started on the same Redis as the first server, which is what makes the two share a directory.
  const int secondPort = StartRooms(second, dir, "second", {"--redis", redis.addressText()});
  ASSERT_GT(secondPort, 0) << second.StderrTail(10);
  ASSERT_NE(secondPort, rooms.port());

  kel::testing::OnlineMatchPair pair(rooms);
  kel::testing::DeviceOptions joiner{2, "CarromOnline", ""};
  // Only the joiner is pointed at the second server.
  joiner.roomsPort = secondPort;
  ASSERT_TRUE(pair.MeetInRandomRoom(kel::testing::DeviceOptions{1, "CarromOnline", ""}, joiner))
      << "--- the second kelvara-rooms:\n"
      << second.StderrTail(20);
  // The joiner reached the master's room through the server it was given.
  EXPECT_NE(second.StderrText().find("sent to 127.0.0.1:" + std::to_string(rooms.port())), std::string::npos)
      << second.StderrTail(20);

  // Either device may have the first turn, so the test asks which one it is and shoots from there.
  kel::testing::Device* shooter = pair.WhoseTurn(20);
  ASSERT_NE(shooter, nullptr) << "nobody's turn began\n" << rooms.Tails();
  ASSERT_TRUE(pair.Shoot(shooter, 0.25f)) << rooms.Tails();
  ASSERT_TRUE(pair.AwaitJudgement(shooter, 30)) << "the shot was never judged\n" << rooms.Tails();
  // Compared once the shot has been judged, when both devices should have come to the same
  // position.
  EXPECT_TRUE(pair.BoardsAgree(shooter));
  second.Stop(5, true);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
