// kelvara-rooms on loopback with two or three game clients in one test.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/net/NetworkPrefabs.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/net/TurnManager.h"
#include "rooms/RoomServer.h"

using namespace eng;
using namespace eng::net;

namespace {

// The longest a wait may last before it counts as failed. PumpUntil returns as soon as its
// condition holds, so a passing test does not pay for the generous value.
constexpr auto kDeadline = std::chrono::seconds(15);
// Every Client gives its Controller object this same id, which is how a remote call made on one
// client's controller finds its counterpart on the others. It stays clear of ids handed out for
// created pieces, the first of which for actor 1 is kViewsPerActor + 1.
constexpr uint32_t kControllerView = 1;

struct Server {
  // Start runs on the test's thread, before the server's own thread exists, so port() can be used
  // as soon as the constructor returns. If Start fails, the error is reported, no thread is made
  // and the destructor has nothing to join.
  explicit Server(rooms::ServerConfig config = {}) : server(Prepare(config)) {
    std::string error;
    started = server.Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread = std::thread([this] { server.Run(stop); });
  }
  // The flag has to be set before the join, because Run is handed it as its signal to end. Joining
  // here, in the destructor body, makes sure the thread is finished before the server member it
  // works on is destroyed.
  ~Server() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  // Forces loopback and a free port whatever the caller's config says, so tests do not compete for
  // a fixed port. It is static because the member initialiser calls it before the server exists;
  // the backlog test also uses it without a Server.
  static rooms::ServerConfig Prepare(rooms::ServerConfig c) {
    c.listen = "127.0.0.1";
    c.port = 0;  // a free one
    return c;
  }
  uint16_t port() const { return server.port(); }
  rooms::RoomServer server;
  // Atomic because the test's thread writes it while the server's thread reads it.
  std::atomic<bool> stop{false};
  bool started = false;
  std::thread thread;
};

// A piece's state: an int tint flag and a bool trigger flag, as the game streams them.
struct PieceState : Component, StreamObserver, NetworkCreatedHandler {
  int32_t tintWhite = 0;
  bool trigger = false;
  int reads = 0;
  // Stays -1 until OnNetworkCreated runs, so a missing notification cannot be mistaken for a real
  // actor number.
  int creator = -1;
  // Both branches must handle the fields in the same order, since the stream carries values one
  // after another. A read counts only when both values came out; the && stops at the first one
  // that fails.
  void OnSerializeView(NetStream& s, const MessageInfo&) override {
    if (s.isWriting()) {
      s.SendNext(tintWhite);
      s.SendNext(trigger);
    } else if (s.ReceiveNext(tintWhite) && s.ReceiveNext(trigger)) {
      ++reads;
    }
  }
  void OnNetworkCreated(const MessageInfo& info) override { creator = info.sender; }
};

struct Calls {
  std::vector<std::string> seen;
};

// Prefab registration is shared by all engines in the process, while each Client constructs its
// own. The function-local static makes the registration happen once however many clients are
// built, and the factory is told which engine to build in.
void RegisterPiece() {
  static bool once = [] {
    NetworkPrefabs::Register("TestPiece", [](Engine& e, Vec3 pos, float rot) {
      GameObject* o = e.CreateObject("TestPiece");
      o->transform.SetPosition(pos);
      o->transform.SetRotation(rot);
      auto* view = o->AddComponent<NetworkView>();
      auto* state = o->AddComponent<PieceState>();
      // Ties the state to the view as its stream observer; without it nothing would connect
      // OnSerializeView to the view that EventsAndStateStreams relies on.
      view->Observe(state);
      return o;
    });
    return true;
  }();
  (void)once;
}

// A complete game client inside the test process, with its own engine. It turns every notification
// and remote call into a short string, so a test can wait for one or compare a whole sequence. It
// makes progress when a pump helper calls engine.Frame, so a test that stops pumping stops its
// clients.
struct Client : RoomListener {
  Engine engine;
  // Borrowed from the engine, which holds the subsystem. The engine member is declared first and
  // so is destroyed last, after the destructor body has used this pointer.
  RoomClient* net;
  NetworkView* controller;
  std::vector<std::string> events;  // notifications, in order
  std::vector<std::string> calls;   // remote calls run here, "method:sender:arg"
  std::vector<std::pair<int, Value>> raised;
  std::string version;

  explicit Client(std::string v = "carrom_v1") : version(std::move(v)) {
    RegisterPiece();
    net = &engine.AddSubsystem<RoomClient>(engine);
    net->AddListener(this);
    GameObject* o = engine.CreateObject("Controller");
    controller = o->AddComponent<NetworkView>();
    controller->viewId = kControllerView;
    // Records who called as well as what was said: "Log:1:all" is the text "all" sent by actor 1.
    // Registered for one string, so a call that passes an integer does not fit it.
    controller->RegisterRpc<std::string>("Log", [this](const MessageInfo& m, std::string s) {
      calls.push_back("Log:" + std::to_string(m.sender) + ":" + s);
    });
    // Writes down the owner at the moment the call runs, not when the test looks later.
    // "BeginGame:1:2" means actor 1 called and the view already belonged to actor 2; an unknown
    // view gives -1.
    controller->RegisterRpc<int32_t>("BeginGame", [this](const MessageInfo& m, int32_t viewId) {
      // The ownership moved before this call was sent must already be here.
      NetworkView* piece = net->FindView(static_cast<uint32_t>(viewId));
      calls.push_back("BeginGame:" + std::to_string(m.sender) + ":" +
                      std::to_string(piece ? piece->ownerActor : -1));
    });
    engine.Frame(1 / 60.f);
  }
  // The listener is this object, so it has to be taken off before the engine and its RoomClient
  // are torn down, or they could notify a client that is half destroyed.
  ~Client() override { net->RemoveListener(this); }

  void OnConnected() override { events.push_back("connected"); }
  void OnJoinedRoom(int n) override { events.push_back("joined:" + std::to_string(n)); }
  void OnJoinRandomFailed(int code, const std::string&) override {
    events.push_back("randomFailed:" + std::to_string(code));
  }
  void OnCreateRoomFailed(int code, const std::string&) override {
    events.push_back("createFailed:" + std::to_string(code));
  }
  void OnJoinRoomFailed(int code, const std::string& message) override {
    // A refused join must also bring a text for the player, so this check runs for every refusal
    // in every test.
    EXPECT_FALSE(message.empty());
    events.push_back("joinFailed:" + std::to_string(code));
  }
  void OnDisconnected(DisconnectCause, const std::string& name) override {
    events.push_back("disconnected:" + name);
  }
  // The nickname is part of the string, so a player who set none is recorded as "enter:2:" with
  // nothing after the last colon. The rejoin test counts exactly that form.
  void OnPlayerEnteredRoom(const Player& p) override {
    events.push_back("enter:" + std::to_string(p.actorNumber) + ":" + p.NickName());
  }
  void OnPlayerLeftRoom(const Player& p) override {
    events.push_back("left:" + std::to_string(p.actorNumber));
  }
  void OnPlayerReturned(const Player& p) override {
    events.push_back("return:" + std::to_string(p.actorNumber));
  }
  void OnMasterClientSwitched(const Player& p) override {
    events.push_back("master:" + std::to_string(p.actorNumber));
  }
  void OnRoomPropertiesUpdate(const Properties&) override { events.push_back("roomProps"); }
  void OnPlayerPropertiesUpdate(const Player& p, const Properties&) override {
    events.push_back("playerProps:" + std::to_string(p.actorNumber));
  }
  // The content goes into `raised` with its sender, because the string in `events` holds just the
  // code and could not show whether the value arrived intact.
  void OnEvent(uint8_t code, const Value& content, int sender) override {
    raised.push_back({sender, content});
    events.push_back("event:" + std::to_string(code));
  }
  void OnObjectCreated(NetworkView& v) override { events.push_back("created:" + v.resource); }

  // Searches the whole history, which the tests do not clear. Waiting with Has for something that
  // already happened once succeeds at once; to wait for a repeat, compare Count instead.
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  int Count(const std::string& e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), e));
  }
};

using Clients = std::vector<Client*>;

// Each client is told that 1/60 s has passed while the thread sleeps for about a millisecond, so
// engine time runs ahead of the wall clock. The sleep also gives the server's thread room to work
// between frames.
void PumpOnce(const Clients& cs) {
  for (auto* c : cs) c->engine.Frame(1 / 60.f);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Pumps before it asks, so at least one frame runs even if the condition already holds. The
// condition is evaluated once per pass, which lets callers do work in it, such as polling a raw
// peer. Returns false when the deadline passes.
bool PumpUntil(const Clients& cs, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    PumpOnce(cs);
    if (done()) return true;
  }
  return false;
}

// Runs the clients for a while (for "nothing more arrives" checks).
void PumpFor(const Clients& cs, double seconds) {
  // Measured on the wall clock, not in frames, so it can be compared with the server's millisecond
  // times. The double-based duration accepts fractions such as 0.05.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) PumpOnce(cs);
}

// Starts all connections first and then waits for them together, so they overlap. A failed ASSERT
// here leaves this helper but not the test that called it.
void Connect(Server& s, const Clients& cs) {
  for (auto* c : cs) ASSERT_TRUE(c->net->Connect("127.0.0.1", s.port(), c->version));
  ASSERT_TRUE(PumpUntil(cs, [&] {
    return std::all_of(cs.begin(), cs.end(), [](Client* c) { return c->net->IsConnected(); });
  }));
}

// Two seats and hidden from random matching. A playerTtlMs of -1 leaves the seat time to the
// server, so with defaultPlayerTtlMs = 300 the room reports 300.
RoomOptions Private(uint32_t emptyTtlMs = 0, int32_t playerTtlMs = -1) {
  return RoomOptions{2, false, true, emptyTtlMs, playerTtlMs};
}

// a creates `name`, the others join it, in order.
void Meet(const std::string& name, const Clients& cs,
          RoomOptions options = RoomOptions{3, false, true, 0, -1}) {
  // The creator becomes actor 1. With the default options the room holds three, so a list of more
  // than three clients needs its own options.
  ASSERT_TRUE(cs[0]->net->CreateRoom(name, options));
  ASSERT_TRUE(PumpUntil(cs, [&] { return cs[0]->net->InRoom(); }));
  // Each join is finished before the next begins, which fixes the actor numbers by position: the
  // first client is 1, the second 2, the third 3. Tests rely on this when they write strings such
  // as "left:2".
  for (size_t i = 1; i < cs.size(); ++i) {
    ASSERT_TRUE(cs[i]->net->JoinRoom(name));
    ASSERT_TRUE(PumpUntil(cs, [&] {
      // Waits until the newcomer and everyone before him agree on the count. For i = 1 the first
      // two clients must both report 2, so no one is still behind when the test goes on.
      return cs[i]->net->InRoom() && std::all_of(cs.begin(), cs.begin() + i + 1, [&](Client* c) {
               return c->net->PlayerCount() == int(i) + 1;
             });
    }));
  }
}

}  // namespace

TEST(RoomsIntegration, RandomMatchMeetsAndCarriesPropertiesPublishedBeforeTheJoin) {
  // Declared before the clients, here and in the other tests, so that it is destroyed after them
  // and is still running while they shut down.
  Server s;
  Client a, b;
  // Set before there is a connection, let alone a room, so the values have to be kept and travel
  // with the later create or join.
  a.net->SetLocalPlayerProperties({{kNickNameKey, Value("Ann")}, {"striker", Value(int32_t{3})}});
  b.net->SetNickName("Bob");
  Connect(s, {&a, &b});
  ASSERT_TRUE(a.net->JoinRandomRoom());
  // With no room on the server yet there is nothing to match, which gives code 4. The player then
  // opens a listed room of his own for the next one to find.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Has("randomFailed:4"); }));
  ASSERT_TRUE(a.net->CreateRoom("", RoomOptions{2, true, true, 0, -1}));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.net->InRoom(); }));
  EXPECT_TRUE(a.Has("joined:1"));
  EXPECT_EQ(a.net->LocalActor(), 1);
  EXPECT_TRUE(a.net->IsMasterClient());
  EXPECT_FALSE(a.net->RoomName().empty()) << "the server names the room";

  ASSERT_TRUE(b.net->JoinRandomRoom());
  // Waits on both sides, because b being in the room does not mean that a has heard of it yet.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net->InRoom() && a.net->PlayerCount() == 2; }));
  EXPECT_EQ(b.net->RoomName(), a.net->RoomName());
  EXPECT_TRUE(b.Has("joined:2"));
  EXPECT_EQ(b.net->LocalActor(), 2);
  EXPECT_FALSE(b.net->IsMasterClient());
  EXPECT_TRUE(a.Has("enter:2:Bob")) << "the arrival carries the nickname published before the join";
  const Player* ann = b.net->FindPlayer(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->NickName(), "Ann");
  EXPECT_EQ(ann->properties.at("striker"), Value(int32_t{3}));
  ASSERT_NE(b.net->LocalPlayer(), nullptr);
  EXPECT_TRUE(b.net->LocalPlayer()->isLocal);
}

TEST(RoomsIntegration, NamedRoomsAreCreatedJoinedAndRefused) {
  Server s;
  Client a, b, c;
  Connect(s, {&a, &b, &c});
  Clients all{&a, &b, &c};
  // a and c each sit alone in a two-seat room, one of which is about to be closed. That leaves b
  // to run into each kind of refusal.
  ASSERT_TRUE(a.net->CreateRoom("1234", Private()));
  ASSERT_TRUE(c.net->CreateRoom("5678", Private()));
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->InRoom() && c.net->InRoom(); }));
  c.net->SetRoomOpen(false);
  // Closing a room gives no notification this test could wait for, so a short run lets it reach
  // the server before b tries the doors.
  PumpFor(all, 0.1);

  ASSERT_TRUE(b.net->JoinRandomRoom());
  EXPECT_TRUE(PumpUntil(all, [&] { return b.Has("randomFailed:4"); })) << "unlisted rooms are not matched";

  struct Case {
    std::string room, expect;
  } refused[] = {
      {"9999", "joinFailed:1"},       // no such room
      {"5678", "joinFailed:3"},       // closed
      {"bad name!", "joinFailed:6"},  // not a valid name
  };
  for (auto& r : refused) {
    ASSERT_TRUE(b.net->JoinRoom(r.room));
    EXPECT_TRUE(PumpUntil(all, [&] { return b.Has(r.expect); })) << r.room;
    // A refusal must leave b outside any room and still able to ask again, since the next case
    // uses the same connection.
    EXPECT_FALSE(b.net->InRoom());
  }
  ASSERT_TRUE(b.net->JoinRoom("1234"));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->InRoom(); }));

  c.net->LeaveRoom();
  PumpFor(all, 0.05);
  ASSERT_TRUE(c.net->JoinRoom("1234"));
  // a and b fill both seats of "1234", so c would be the third.
  EXPECT_TRUE(PumpUntil(all, [&] { return c.Has("joinFailed:2"); })) << "full";
  ASSERT_TRUE(c.net->CreateRoom("1234", Private()));
  EXPECT_TRUE(PumpUntil(all, [&] { return c.Has("createFailed:5"); })) << "name taken";
  ASSERT_TRUE(c.net->JoinOrCreateRoom("1234", Private()));
  // The first "joinFailed:2" is still in the history from the plain join above, so Has would be
  // satisfied at once. The count of 2 proves that this request got its own refusal.
  EXPECT_TRUE(PumpUntil(all, [&] { return c.Count("joinFailed:2") == 2; }))
      << "join-or-create of a full room";
  // The same call with a name nobody uses takes the other path and creates the room.
  ASSERT_TRUE(c.net->JoinOrCreateRoom("4321", Private()));
  EXPECT_TRUE(PumpUntil(all, [&] { return c.net->InRoom() && c.net->RoomName() == "4321"; }));
}

TEST(RoomsIntegration, DifferentVersionsNeverMeet) {
  Server s;
  Client a("carrom_v1"), b("carrom_v2"), c("carrom_v1");
  Clients all{&a, &b, &c};
  Connect(s, all);
  ASSERT_TRUE(a.net->CreateRoom("1111", RoomOptions{2, true, true, 0, -1}));
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->InRoom(); }));
  // The room is listed, open and has a free seat, so the version is the one thing that can keep b
  // out. Asked for by name it gets code 1, the same answer as for a room that does not exist.
  b.net->JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("randomFailed:4"); }));
  b.net->JoinRoom("1111");
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("joinFailed:1"); }));
  // The control: a client of the room's own version gets in by the same random match, which shows
  // the room could be joined all along.
  c.net->JoinRandomRoom();
  ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
  EXPECT_EQ(c.net->RoomName(), "1111");
}

TEST(RoomsIntegration, PropertiesMergeAndReachTheRoom) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("2222", all);
  a.net->SetRoomProperties({{"stake", Value(int32_t{100})}, {"city", Value("DELHI")}});
  a.net->SetLocalPlayerProperties({{"pic", Value("Empty:2")}});
  EXPECT_EQ(a.net->RoomProperties().at("stake"), Value(int32_t{100})) << "set here at once";
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("roomProps") && b.Has("playerProps:1"); }));
  EXPECT_EQ(b.net->RoomProperties().at("city"), Value("DELHI"));
  EXPECT_EQ(b.net->FindPlayer(1)->properties.at("pic"), Value("Empty:2"));
  // One update both removes a key and adds another. Waiting for "turn" is therefore enough to know
  // that the removal of "city" has been applied as well.
  b.net->SetRoomProperties({{"city", Value()}, {"turn", Value(int32_t{1})}});
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->RoomProperties().count("turn") == 1; }));
  EXPECT_EQ(a.net->RoomProperties().count("city"), 0u) << "a null value removes the key";
  EXPECT_EQ(a.net->RoomProperties().at("stake"), Value(int32_t{100})) << "merged, not replaced";

  // A room whose state is larger than one client message still reaches a late joiner whole.
  Client c;
  Connect(s, {&c});
  Properties big, bigMine;
  // Seven room values of 1000 characters, plus four such values for each of the three players,
  // come to about 19000 characters. Each call stays within its own budget; it is the joiner who
  // has to receive the sum.
  for (int i = 0; i < 7; ++i) big["k" + std::to_string(i)] = Value(std::string(1000, 'a' + i));
  for (int i = 0; i < 4; ++i) bigMine["m" + std::to_string(i)] = Value(std::string(1000, 'x'));
  a.net->SetRoomProperties(big);
  a.net->SetLocalPlayerProperties(bigMine);
  b.net->SetLocalPlayerProperties(bigMine);
  c.net->SetLocalPlayerProperties(bigMine);
  // Lets the large updates reach the server first, so that c learns them from the state given on
  // joining.
  PumpFor({&a, &b, &c}, 0.1);
  ASSERT_TRUE(c.net->JoinRoom("2222"));
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net->InRoom(); }));
  EXPECT_EQ(c.net->RoomProperties().at("k6"), big["k6"]);
  EXPECT_EQ(c.net->FindPlayer(1)->properties.at("m2"), bigMine["m2"]);

  // Over the budget: refused here, and nothing is sent or changed.
  Properties tooBig{{"huge", Value(std::string(Limits::kMaxText, 'z'))}};
  // Eight values of 1000 characters on top of the largest allowed text go over the budget. The
  // update is refused as a whole, so "huge" must not appear even in the sender's own copy, which
  // normally changes at once.
  for (int i = 0; i < 8; ++i) tooBig["h" + std::to_string(i)] = Value(std::string(1000, 'z'));
  a.net->SetRoomProperties(tooBig);
  EXPECT_EQ(a.net->RoomProperties().count("huge"), 0u);
  EXPECT_TRUE(a.net->IsConnected());
}

TEST(RoomsIntegration, RemoteCallTargetsSenderStampAndOrder) {
  Server s;
  Client a, b, c;
  Clients all{&a, &b, &c};
  Connect(s, all);
  Meet("3333", all);

  a.controller->Rpc("Log", RpcTarget::All, "all");
  // No frame has run since the call, so the entry can only come from a direct local run.
  ASSERT_EQ(a.calls.size(), 1u) << "\"all\" runs here at once";
  EXPECT_EQ(a.calls[0], "Log:1:all");
  a.controller->Rpc("Log", RpcTarget::Others, "others");
  a.controller->RpcTo(3, "Log", "to3");
  a.controller->RpcTo(1, "Log", "self");
  EXPECT_EQ(a.calls.back(), "Log:1:self") << "a call aimed at this device runs at once";
  // Waits for the smallest number of calls expected and then runs a little longer. A duplicate or
  // a misdirected call would have time to show up and break the exact comparisons below; for a,
  // that includes its own "all" coming back from the server.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.calls.size() >= 2 && c.calls.size() >= 3; }));
  PumpFor(all, 0.1);
  EXPECT_EQ(a.calls, (std::vector<std::string>{"Log:1:all", "Log:1:self"}));
  EXPECT_EQ(b.calls, (std::vector<std::string>{"Log:1:all", "Log:1:others"}));
  EXPECT_EQ(c.calls, (std::vector<std::string>{"Log:1:all", "Log:1:others", "Log:1:to3"}));

  // A burst of calls interleaved with other reliable traffic arrives whole and in order.
  b.calls.clear();
  std::vector<std::string> expect;
  for (int i = 0; i < 200; ++i) {
    a.controller->Rpc("Log", RpcTarget::Others, std::to_string(i));
    // Every twentieth step, ten times in all (0, 20, up to 180), a property update is slipped
    // between the calls, so the order has to hold across different kinds of message.
    if (i % 20 == 0) a.net->SetRoomProperties({{"i", Value(int32_t{i})}});
    expect.push_back("Log:1:" + std::to_string(i));
  }
  ASSERT_TRUE(PumpUntil(all, [&] { return b.calls.size() >= expect.size(); }));
  EXPECT_EQ(b.calls, expect);

  // A call with the wrong arguments, or for a view that is not there, is dropped; the room goes on.
  c.calls.clear();
  a.controller->Rpc("Log", RpcTarget::Others, int32_t{5});
  a.controller->Rpc("NoSuchCall", RpcTarget::Others, int32_t{5});
  // Sent after the two bad calls and kept in order behind them, so once it has arrived they have
  // been dealt with. It being the sole entry shows that neither of them ran.
  a.controller->Rpc("Log", RpcTarget::Others, "after");
  ASSERT_TRUE(PumpUntil(all, [&] { return c.calls.size() >= 1; }));
  EXPECT_EQ(c.calls, (std::vector<std::string>{"Log:1:after"}));
}

TEST(RoomsIntegration, EveryArgumentTypeArrivesTyped) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("3434", all);
  // Doubles as the signal that the handler ran: it stays empty until then, and the expectations
  // inside the handler would pass unnoticed if it were not called.
  std::string got;
  b.controller->RegisterRpc<int32_t, float, bool, std::string, Bytes, Vec2, Vec3, Vec4, std::vector<int32_t>>(
      "Typed", [&](const MessageInfo& m, int32_t i, float f, bool flag, std::string text, Bytes bytes,
                   Vec2 v2, Vec3 v3, Vec4 q, std::vector<int32_t> list) {
        EXPECT_EQ(m.sender, 1);
        // The message names the receiving device's view, not the sender's, although both carry the
        // same id.
        EXPECT_EQ(m.view, b.controller);
        EXPECT_EQ(f, -2.5f);
        EXPECT_TRUE(flag);
        EXPECT_EQ(bytes.data, (std::vector<uint8_t>{9, 0, 255}));
        EXPECT_EQ(v2, (Vec2{1, 2}));
        EXPECT_EQ(v3, (Vec3{0, -1.741f, 0}));
        EXPECT_EQ(q, (Vec4{0, 0, 1, 0}));
        // Joins the remaining arguments into one text: -7, "chat", the list's size 3 and its last
        // element 6 give "-7chat36".
        got = std::to_string(i) + text + std::to_string(list.size()) + std::to_string(list.back());
      });
  a.controller->Rpc("Typed", RpcTarget::Others, int32_t{-7}, -2.5f, true, std::string("chat"),
                    Bytes{{9, 0, 255}}, Vec2{1, 2}, Vec3{0, -1.741f, 0}, Vec4{0, 0, 1, 0},
                    std::vector<int32_t>{4, 5, 6});
  ASSERT_TRUE(PumpUntil(all, [&] { return !got.empty(); }));
  EXPECT_EQ(got, "-7chat36");
}

TEST(RoomsIntegration, CreationOwnershipAndCallsKeepTheirOrderAcrossKinds) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("4444", all);
  GameObject* piece = a.net->Instantiate("TestPiece", {0.5f, 1, 0}, 90);
  ASSERT_NE(piece, nullptr) << "created here at once";
  auto* view = piece->GetComponent<NetworkView>();
  // Ids are built from the creator's actor number: 1 * kViewsPerActor + 1 is the first view of
  // actor 1. Each actor counts in his own range, so a client can create objects without asking the
  // server for an id.
  EXPECT_EQ(view->viewId, 1u * Limits::kViewsPerActor + 1);
  EXPECT_EQ(piece->GetComponent<PieceState>()->creator, 1);
  EXPECT_TRUE(a.Has("created:TestPiece"));
  view->RegisterRpc<Vec3>("AnimatePuck", [](const MessageInfo&, Vec3) {});
  // Ownership moved before "BeginGame": the receiver sees the new owner when the call runs.
  ASSERT_TRUE(a.net->TransferOwnership(view, 2));
  // The id is cast because the handler is registered for int32_t, and the argument types have to
  // match for the call to run.
  a.controller->Rpc("BeginGame", RpcTarget::Others, static_cast<int32_t>(view->viewId));
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.calls.empty(); }));
  // The handler noted the owner while it ran, so the final 2 shows that the transfer was applied
  // before the call and not merely before this line.
  EXPECT_EQ(b.calls[0], "BeginGame:1:2");
  NetworkView* copy = b.net->FindView(view->viewId);
  ASSERT_NE(copy, nullptr);
  // A transfer changes the owner and leaves the creator alone: the copy was made by 1 and now
  // belongs to 2.
  EXPECT_EQ(copy->creatorActor, 1);
  EXPECT_EQ(copy->gameObject()->GetComponent<PieceState>()->creator, 1);
  EXPECT_EQ(copy->gameObject()->transform.position(), (Vec3{0.5f, 1, 0}));
  EXPECT_TRUE(copy->isMine());
  EXPECT_FALSE(view->isMine());
}

TEST(RoomsIntegration, DestructionAndTheCacheForALateJoiner) {
  Server s;
  Client a, b, c;
  Clients all{&a, &b, &c};
  Connect(s, all);
  // c is connected but stays outside this room for now, so that it can join later and be given the
  // cached objects.
  Meet("5555", {&a, &b});
  GameObject* p1 = a.net->Instantiate("TestPiece", {1, 0, 0}, 0);
  GameObject* p2 = a.net->Instantiate("TestPiece", {2, 0, 0}, 0);
  // Taken now because p1 is destroyed below and its view can no longer be asked.
  uint32_t id1 = p1->GetComponent<NetworkView>()->viewId, id2 = p2->GetComponent<NetworkView>()->viewId;
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->FindView(id1) && b.net->FindView(id2); }));
  EXPECT_FALSE(b.net->Destroy(b.net->FindView(id1))) << "neither owner nor master";
  // Done before c joins, so the cache has to remember a change made after the object was created
  // and not just the creation itself.
  ASSERT_TRUE(a.net->TransferOwnership(p2->GetComponent<NetworkView>(), 2));
  EXPECT_TRUE(a.net->Destroy(p1->GetComponent<NetworkView>()));
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.net->FindView(id1); }));
  EXPECT_EQ(a.net->FindView(id1), nullptr);
  // The search is by name. With one of the two pieces gone, whatever it finds must be the other; a
  // leftover object without a view could turn up here instead.
  EXPECT_EQ(b.engine.FindAny("TestPiece"), b.net->FindView(id2)->gameObject()) << "its replica went too";

  // Calls for a view that no longer exists are dropped, and the room goes on.
  GameObject* ghost = a.engine.CreateObject("Ghost");
  auto* gv = ghost->AddComponent<NetworkView>();
  // Borrows the id of the destroyed piece, so that a still has a view to send from while b no
  // longer has one to receive with.
  gv->viewId = id1;
  a.net->RegisterView(gv);
  gv->Rpc("Log", RpcTarget::Others, "to a destroyed view");
  a.controller->Rpc("Log", RpcTarget::Others, "after");
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.calls.empty(); }));
  EXPECT_EQ(b.calls, (std::vector<std::string>{"Log:1:after"}));
  a.engine.Destroy(ghost);

  ASSERT_TRUE(c.net->JoinRoom("5555"));
  ASSERT_TRUE(PumpUntil(all, [&] { return c.net->InRoom(); }));
  // Checked right after InRoom turns true, with no further pumping: the cached objects are
  // expected to be in place by then.
  EXPECT_EQ(c.net->FindView(id1), nullptr) << "a destroyed object left the cache";
  NetworkView* late = c.net->FindView(id2);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->ownerActor, 2) << "the cache keeps the current owner";
  EXPECT_EQ(late->creatorActor, 1);
  EXPECT_TRUE(c.Has("created:TestPiece"));
  // The late joiner's own creations get ids that do not clash.
  GameObject* mine = c.net->Instantiate("TestPiece", {}, 0);
  // c is the third to join, so its range starts at 3 * kViewsPerActor + 1, apart from the pieces a
  // created in the range of 1.
  EXPECT_EQ(mine->GetComponent<NetworkView>()->viewId, 3u * Limits::kViewsPerActor + 1);
}

TEST(RoomsIntegration, EventsAndStateStreams) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("6666", all);
  a.net->RaiseEvent(101, Value(Value::Array{Value(Vec3{0.3f, -1.741f, 0})}));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("event:101"); }));
  EXPECT_FALSE(a.Has("event:101")) << "events go to the others";
  EXPECT_EQ(b.raised[0].first, 1);
  EXPECT_EQ(b.raised[0].second, Value(Value::Array{Value(Vec3{0.3f, -1.741f, 0})}));

  GameObject* piece = a.net->Instantiate("TestPiece", {}, 0);
  auto* mine = piece->GetComponent<PieceState>();
  mine->tintWhite = 1;
  mine->trigger = true;
  uint32_t id = piece->GetComponent<NetworkView>()->viewId;
  // The replica can exist before any state has reached it, so the wait is for the first complete
  // read and not just for the view.
  ASSERT_TRUE(PumpUntil(all, [&] {
    NetworkView* v = b.net->FindView(id);
    return v && v->gameObject()->GetComponent<PieceState>()->reads > 0;
  }));
  auto* theirs = b.net->FindView(id)->gameObject()->GetComponent<PieceState>();
  EXPECT_EQ(theirs->tintWhite, 1);
  EXPECT_TRUE(theirs->trigger);
  EXPECT_EQ(mine->reads, 0) << "the owner writes, never reads";

  // Handed over, the stream turns round.
  ASSERT_TRUE(a.net->TransferOwnership(piece->GetComponent<NetworkView>(), 2));
  // b has to regard the view as its own before its values are changed, since until then the stream
  // still runs from a to b.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->FindView(id)->isMine(); }));
  theirs->tintWhite = 0;
  theirs->trigger = false;
  // a's copy was left at 1 and true, and nothing on that side changes it, so 0 and false can only
  // have come through b's stream.
  ASSERT_TRUE(PumpUntil(all, [&] { return mine->reads > 0 && mine->tintWhite == 0 && !mine->trigger; }));
}

namespace {
// Counts turn notifications, so a test can tell a missing one from a repeated one.
struct TurnCounter : Component, TurnListener {
  int ended = 0, begun = 0;
  void OnTurnBegins(int) override { ++begun; }
  void OnTurnTimeEnds(int) override { ++ended; }
};

// Both devices need the same object and the same duration for their clocks to agree. The counter
// is handed back through the reference; it and the returned manager belong to the client's engine
// and must not be deleted.
TurnManager* AddTurns(Client& c, TurnCounter*& counter) {
  GameObject* o = c.engine.CreateObject("Turns");
  auto* t = o->AddComponent<TurnManager>();
  counter = o->AddComponent<TurnCounter>();
  t->listener = counter;
  t->TurnDuration = 0.6f;
  return t;
}
}  // namespace

TEST(RoomsIntegration, TurnClockAgreesAndEndsOncePerTurnOnEachDevice) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("7777", all);
  TurnCounter *ca, *cb;
  TurnManager* ta = AddTurns(a, ca);
  TurnManager* tb = AddTurns(b, cb);
  // Longer than the 0.6 s turn, so a clock that started by itself on creation would already have
  // run out.
  PumpFor(all, 0.9);
  EXPECT_EQ(ca->ended + cb->ended, 0) << "no time-out before the first turn";
  EXPECT_EQ(ta->Turn(), 0);

  ta->BeginTurn();
  ASSERT_TRUE(PumpUntil(all, [&] { return tb->Turn() == 1; }));
  EXPECT_NEAR(ta->RemainingSecondsInTurn(), tb->RemainingSecondsInTurn(), 0.15) << "one shared clock";
  // The start time has to be the same value on both devices, not two local readings, hence a
  // tolerance far below any network delay. The remaining time above is read at slightly different
  // moments and gets 0.15 s.
  EXPECT_NEAR(ta->TurnStartTime(), tb->TurnStartTime(), 1e-9);
  ASSERT_TRUE(PumpUntil(all, [&] { return ca->ended == 1 && cb->ended == 1; }));
  // Another stretch longer than a whole turn, so a time-out that fired again for the same turn
  // would be counted.
  PumpFor(all, 0.8);
  EXPECT_EQ(ca->ended, 1);
  EXPECT_EQ(cb->ended, 1);
  EXPECT_EQ(ta->RemainingSecondsInTurn(), 0.f);

  // The other player begins the second turn, which shows that either device may do so and that the
  // number goes on from 1 to 2 on both.
  tb->BeginTurn();
  ASSERT_TRUE(PumpUntil(all, [&] { return ca->ended == 2 && cb->ended == 2; }));
  EXPECT_EQ(ta->Turn(), 2);
  EXPECT_EQ(ca->begun, 2);
  EXPECT_EQ(cb->begun, 2);
}

TEST(RoomsIntegration, LeavingInactiveAndRejoiningKeepsTheSeat) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  // Two seats, each kept for 5000 ms after its player goes. The leave and the rejoin below have to
  // fit within that time.
  Meet("8888", all, Private(0, 5000));
  GameObject* bs = b.net->Instantiate("TestPiece", {}, 0);
  uint32_t bView = bs->GetComponent<NetworkView>()->viewId;
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->FindView(bView); }));

  // Passing true leaves the room but keeps the seat, which is what makes the rejoin possible after
  // the connection itself has been closed.
  b.net->LeaveRoom(true);
  b.net->Disconnect();
  ASSERT_TRUE(PumpUntil(all, [&] { return a.Has("left:2"); }));
  // An inactive player no longer counts as present but can still be looked up, so code that needs
  // to know who is here must not go by FindPlayer alone.
  EXPECT_EQ(a.net->PlayerCount(), 1);
  ASSERT_NE(a.net->FindPlayer(2), nullptr);
  EXPECT_TRUE(a.net->FindPlayer(2)->inactive);
  EXPECT_NE(a.net->FindView(bView), nullptr) << "his objects stay while his seat is kept";

  ASSERT_TRUE(b.net->ReconnectAndRejoin());
  // b can be back in the room before a has been told, so the wait covers both sides.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->InRoom() && a.Has("return:2"); }));
  EXPECT_EQ(b.net->LocalActor(), 2) << "same actor number";
  EXPECT_EQ(a.Count("left:2"), 1);
  EXPECT_EQ(a.Count("enter:2:"), 1) << "a return is not a new arrival";
  EXPECT_EQ(a.net->PlayerCount(), 2);
  EXPECT_NE(b.net->FindView(bView), nullptr);
  EXPECT_EQ(a.net->RoomSettings().playerTtlMs, 5000);
}

TEST(RoomsIntegration, AnExpiredSeatTakesItsObjectsAndCannotBeRejoined) {
  rooms::ServerConfig config;
  config.defaultPlayerTtlMs = 300;  // rooms that set no seat time get this
  Server s(config);
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("9999", all, Private(0, -1));
  // The room was created with -1, and b sees the value the server put in its place.
  EXPECT_EQ(b.net->RoomSettings().playerTtlMs, 300);
  uint32_t bView = b.net->Instantiate("TestPiece", {}, 0)->GetComponent<NetworkView>()->viewId;
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->FindView(bView); }));
  b.net->LeaveRoom(true);
  b.net->Disconnect();
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->FindView(bView) == nullptr; }));
  EXPECT_EQ(a.net->FindPlayer(2), nullptr);
  // "left:2" was recorded when b went inactive. The end of the seat removes the player and his
  // objects but must not announce him a second time.
  EXPECT_EQ(a.Count("left:2"), 1) << "the expiry is not a second departure";
  ASSERT_TRUE(b.net->ReconnectAndRejoin());
  // The room still exists with a in it, so the answer is 9 for the lost seat and not the 1 given
  // for a missing room.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("joinFailed:9"); }));
  EXPECT_FALSE(b.net->InRoom());
}

TEST(RoomsIntegration, AnEmptyRoomIsDroppedAfterItsTime) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  // An empty room is kept for 400 ms and seats are not kept at all, so the room counts as empty as
  // soon as its player leaves.
  ASSERT_TRUE(a.net->CreateRoom("1212", Private(400, 0)));
  ASSERT_TRUE(PumpUntil(all, [&] { return a.net->InRoom(); }));
  a.net->LeaveRoom();
  // 50 ms is enough for the leave to arrive and well inside the 400 ms the empty room is kept.
  PumpFor(all, 0.05);
  ASSERT_TRUE(b.net->JoinRoom("1212")) << "kept while its time runs";
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->InRoom(); }));
  // Actor numbers are not reused within a room: a had 1, so b gets 2 although he is alone, and
  // becomes master with that number.
  EXPECT_EQ(b.net->LocalActor(), 2);
  EXPECT_TRUE(b.net->IsMasterClient());
  b.net->LeaveRoom();
  // Asks the server directly, since nobody is left in the room to be told of its end.
  ASSERT_TRUE(PumpUntil(all, [&] { return s.server.roomCount() == 0; }));
  ASSERT_TRUE(a.net->JoinRoom("1212"));
  ASSERT_TRUE(PumpUntil(all, [&] { return a.Has("joinFailed:1"); }));
}

TEST(RoomsIntegration, TheNextParticipantBecomesMasterAndTheLeaverTakesHisObjects) {
  Server s;
  Client a, b, c;
  Clients all{&a, &b, &c};
  Connect(s, all);
  Meet("1313", all);
  uint32_t aView = a.net->Instantiate("TestPiece", {}, 0)->GetComponent<NetworkView>()->viewId;
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->FindView(aView) && c.net->FindView(aView); }));
  a.net->LeaveRoom();
  // With actor 1 gone the next number takes over. Both remaining clients have to hear it, since
  // each decides from this whether it is the master.
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("master:2") && c.Has("master:2"); }));
  EXPECT_TRUE(b.net->IsMasterClient());
  EXPECT_FALSE(c.net->IsMasterClient());
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.net->FindView(aView) && !c.net->FindView(aView); }));
  EXPECT_TRUE(b.Has("left:1"));
  // A scene view's owner is the master: now b.
  EXPECT_TRUE(b.controller->isMine());
  EXPECT_FALSE(c.controller->isMine());
}

namespace {
// A bare ENet peer that speaks the wire directly, to send what a real client never would.
struct RawPeer {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::vector<uint8_t> kinds;  // of what it received, in order
  // From `from`, any loopback address: the server tells clients apart by it.
  explicit RawPeer(uint16_t port, const char* from = nullptr) {
    ENetAddress local{};
    if (from) enet_address_set_host_ip(&local, from);
    // One outgoing connection and the same channel count as the real game. Without `from` the host
    // is not bound to an address; with it, port 0 in the zeroed address leaves the choice of port
    // to the system.
    host = enet_host_create(from ? &local : nullptr, 1, kChannelCount, 0, 0);
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = port;
    // This just starts the handshake. The connection comes about while Poll is called, so nothing
    // should be sent until Poll has set `connected`.
    peer = enet_host_connect(host, &addr, kChannelCount, 0);
  }
  // Frees the peer along with the host. ENet does not tell the other side, so the server is left
  // to find out by itself; packets still queued are let go here too, which runs their free
  // callbacks.
  ~RawPeer() { enet_host_destroy(host); }
  // `released` is set once ENet lets go of the packet: for a reliable one, when the other side
  // has taken in all of it.
  void Send(const std::vector<uint8_t>& b, uint8_t channel = kReliable, bool* released = nullptr) {
    // ENet copies the bytes, so the caller may pass a temporary. Only the reliable channel gets
    // reliable delivery; anything sent on another channel may be lost or overtaken.
    ENetPacket* p = enet_packet_create(
        b.data(), b.size(), channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (released) {
      p->userData = released;
      // ENet takes a plain function pointer, so the lambda cannot capture and gets the flag
      // through userData. The flag must therefore outlive the packet.
      p->freeCallback = [](ENetPacket* gone) { *static_cast<bool*>(gone->userData) = true; };
    }
    enet_peer_send(peer, channel, p);
    enet_host_flush(host);
  }
  // Services once; returns the disconnect cause when the server closed the connection.
  std::optional<uint32_t> Poll(bool& connected) {
    ENetEvent ev;
    // The zero timeout means that it does not wait, and the loop takes everything that is ready.
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        // The first byte of a message is its kind, which is all these tests need to recognise an
        // answer.
        if (ev.packet->dataLength > 0) kinds.push_back(ev.packet->data[0]);
        enet_packet_destroy(ev.packet);
      }
      // The event's data carries the cause the server gave. ENet reports the end of a connection
      // once, so callers have to keep the result and not expect it from a later Poll.
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) return ev.data;
    }
    return std::nullopt;
  }
  int Count(uint8_t kind) const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind)); }
};

// Connects and says its version; false if the server did not let it in.
bool Greet(RawPeer& raw, const Clients& cs) {
  // A refusal can come in either of two waits, before the connection stands or after the Hello.
  // Poll reports it once, so `refused` remembers it and the peer is not polled again afterwards.
  bool connected = false, refused = false;
  if (!PumpUntil(cs,
                 [&] {
                   refused = refused || raw.Poll(connected).has_value();
                   return connected || refused;
                 }) ||
      refused)
    return false;
  raw.Send(msg::Encode(msg::Hello{"carrom_v1"}));
  return PumpUntil(cs,
                   [&] {
                     refused = refused || raw.Poll(connected).has_value();
                     return refused || raw.Count(msg::Welcome::kKind) > 0;
                   }) &&
         !refused;
}
}  // namespace

TEST(RoomsIntegration, ABadMessageDisconnectsOnlyItsSender) {
  rooms::ServerConfig config;
  config.messagesPerSecond = 50;
  Server s(config);
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  // The third seat is left free for the client that enters the room before it misbehaves.
  Meet("1414", all, RoomOptions{3, false, true, 0, 0});

  std::vector<uint8_t> garbage{msg::Rpc::kKind, 1, 200};  // a name longer than the message
  Properties bulky;
  for (int i = 0; i < 5; ++i) bulky["p" + std::to_string(i)] = Value(std::string(1000, 'p'));
  // 400 messages sent in one go, against the 50 per second this server allows.
  std::vector<std::vector<uint8_t>> flood(400, msg::Encode(msg::Ping{1}));
  flood.insert(flood.begin(), msg::Encode(msg::Hello{"carrom_v1"}));  // a flood that said its version
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> send;
    DisconnectCause expect;
  } cases[] = {
      {"garbage in a room",
       {msg::Encode(msg::Hello{"carrom_v1"}), msg::Encode(msg::JoinRoom{"1414"}), garbage},
       DisconnectCause::BadMessage},
      {"a message before the version", {msg::Encode(msg::JoinRandom{})}, DisconnectCause::BadMessage},
      {"a server's message",
       {msg::Encode(msg::Hello{"carrom_v1"}), msg::Encode(msg::Welcome{1})},
       DisconnectCause::BadMessage},
      {"bad version", {msg::Encode(msg::Hello{"carrom v1"})}, DisconnectCause::VersionRefused},
      {"properties over their budget",
       {msg::Encode(msg::Hello{"carrom_v1"}), msg::Encode(msg::SetActorProps{bulky})},
       DisconnectCause::BadMessage},
      {"flood", flood, DisconnectCause::TooMuchTraffic},
  };
  for (auto& c : cases) {
    // Each case gets a fresh connection, because the one before it ended in a disconnect.
    RawPeer raw(s.port());
    bool connected = false, sent = false;
    std::optional<uint32_t> cause;
    ASSERT_TRUE(PumpUntil(all, [&] {
      cause = raw.Poll(connected);
      // Sends the whole list on the first pass after the connection stands. The flag keeps later
      // passes from sending it again while the verdict is awaited.
      if (connected && !sent) {
        for (auto& m : c.send) raw.Send(m);
        sent = true;
      }
      return cause.has_value();
    })) << c.what;
    EXPECT_EQ(*cause, static_cast<uint32_t>(c.expect)) << c.what;
  }
  // Of all the cases only the first gets into the room, where it becomes actor 3.
  EXPECT_TRUE(PumpUntil(all, [&] { return a.Has("left:3"); })) << "the room saw the bad client go";
  a.controller->Rpc("Log", RpcTarget::Others, "still here");
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.calls.empty(); }));
  EXPECT_EQ(b.calls[0], "Log:1:still here");
  EXPECT_TRUE(a.net->IsConnected());
  EXPECT_EQ(a.net->PlayerCount(), 2);
}

TEST(RoomsIntegration, DisconnectCausesAreNamed) {
  rooms::ServerConfig config;
  // a takes the single place, so b has to be turned away with a reason and not left to time out.
  config.maxClients = 1;
  Server s(config);
  Client a, b, c;
  Clients all{&a, &b, &c};
  Connect(s, {&a});
  ASSERT_TRUE(b.net->Connect("127.0.0.1", s.port(), "carrom_v1"));
  ASSERT_TRUE(PumpUntil(all, [&] { return b.Has("disconnected:ServerFull"); }));
  EXPECT_FALSE(b.net->IsConnected());
  EXPECT_EQ(b.net->disconnectCause(), DisconnectCause::ServerFull);

  a.net->Disconnect();
  // No frame runs in between, so a disconnect of one's own must be announced from within the call.
  EXPECT_TRUE(a.Has("disconnected:DisconnectByClient"));

  // Nobody answers on a port with no server.
  uint16_t deadPort;
  {
    // Starts and stops a server just to learn a port that was free a moment ago and that nobody
    // listens on now.
    Server gone;
    deadPort = gone.port();
  }
  c.net->connectTimeoutSeconds = 0.3;
  ASSERT_TRUE(c.net->Connect("127.0.0.1", deadPort, "carrom_v1"));
  ASSERT_TRUE(PumpUntil(all, [&] { return c.Has("disconnected:ServerTimeout"); }));
}

// A crowd connecting at once leaves datagrams waiting in the server's socket, more than one poll
// reads. A Hello waiting among them is the server's delay, not the client's silence: the
// connection stays and is welcomed. One that really says nothing still goes.
TEST(RoomsIntegration, AHelloWaitingBehindABacklogIsNotTakenForSilence) {
  // The server is used here without its thread and polled by hand, since the test needs a stretch
  // in which it does not read its socket at all.
  rooms::ServerConfig config = Server::Prepare({});
  config.helloTimeoutMs = 1000;
  rooms::RoomServer server(config);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  RawPeer speaks(server.port()), silent(server.port());
  bool speaksIn = false, silentIn = false;
  // Evaluates the condition once more after the loop, so a condition that polls must stay true
  // when asked again. It also drives the server, which has no thread of its own here.
  auto until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      server.Poll(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  ASSERT_TRUE(until([&] {
    speaks.Poll(speaksIn);
    silent.Poll(silentIn);
    return speaksIn && silentIn && server.sessionCount() == 2;
  }));
  // Past the time to say the version, with the server not polled meanwhile: 600 stray datagrams
  // land in its socket first (a poll reads 256), then the Hello.
  std::this_thread::sleep_for(std::chrono::milliseconds(config.helloTimeoutMs + 100));
  ENetSocket stray = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server.port();
  uint8_t junk[2] = {0, 0};
  ENetBuffer buffer{junk, sizeof junk};
  // With 256 read per poll, two polls take 512 and leave 88 in front of the Hello. The server
  // therefore meets the expired time at least twice before it can see what the client said.
  for (int i = 0; i < 600; ++i) enet_socket_send(stray, &to, &buffer, 1);
  enet_socket_destroy(stray);
  speaks.Send(msg::Encode(msg::Hello{"carrom_v1"}));
  // Gives the datagrams time to land in the server's socket before the first poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::optional<uint32_t> speaksCause, silentCause;
  ASSERT_TRUE(until([&] {
    // A cause is reported once, so it is kept and the peer is left alone afterwards; polling again
    // would overwrite it with an empty result.
    if (!speaksCause) speaksCause = speaks.Poll(speaksIn);
    if (!silentCause) silentCause = silent.Poll(silentIn);
    return (speaksCause || speaks.Count(msg::Welcome::kKind) > 0) && silentCause;
  }));
  // The message after << is built only if the check fails, that is, when there is a cause to read.
  EXPECT_FALSE(speaksCause) << "dropped with cause " << *speaksCause;
  EXPECT_EQ(speaks.Count(msg::Welcome::kKind), 1);
  EXPECT_EQ(*silentCause, static_cast<uint32_t>(DisconnectCause::VersionRefused));
  EXPECT_EQ(server.sessionCount(), 1);
}

TEST(RoomsIntegration, TheConnectionOutlivesASceneAndTheReplicasEndWithIt) {
  SceneRegistry::Register("RoomsTestScene", [](Engine& e) { e.CreateObject("SceneRoot"); });
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("1515", all);
  uint32_t id = a.net->Instantiate("TestPiece", {}, 0)->GetComponent<NetworkView>()->viewId;
  ASSERT_TRUE(PumpUntil(all, [&] { return b.net->FindView(id) != nullptr; }));
  // Only b changes scene. The replicas belong to the old scene and go with it, while the
  // RoomClient is a subsystem of the engine and keeps its connection and its room.
  ASSERT_TRUE(b.engine.LoadSceneNow("RoomsTestScene"));
  EXPECT_EQ(b.net->FindView(id), nullptr);
  EXPECT_EQ(b.engine.FindAny("TestPiece"), nullptr);
  EXPECT_TRUE(b.net->IsConnected());
  EXPECT_TRUE(b.net->InRoom());
  // Sent after the scene change, so its arrival proves that b still receives room traffic and does
  // not just believe that it is connected.
  a.net->SetRoomProperties({{"after", Value(true)}});
  EXPECT_TRUE(PumpUntil(all, [&] { return b.net->RoomProperties().count("after") == 1; }));
}

TEST(RoomsIntegration, OneAddressCannotTakeEverySlot) {
  rooms::ServerConfig config;
  config.maxClients = 4;
  config.maxClientsPerAddress = 2;
  Server s(config);
  // A crowd from 127.0.0.1, where every game client of a test comes from.
  std::vector<std::unique_ptr<Client>> crowd;
  Clients all;
  for (int i = 0; i < 5; ++i) {
    // Held by pointer because each client has handed its own address to its listener and call
    // handlers, so it must not move when the vector grows.
    crowd.push_back(std::make_unique<Client>());
    crowd.back()->net->connectTimeoutSeconds = 1;  // past the cap a connection may go unanswered
    all.push_back(crowd.back().get());
    ASSERT_TRUE(crowd.back()->net->Connect("127.0.0.1", s.port(), "carrom_v1"));
  }
  auto gone = [](Client* c) {
    // rfind with position 0 tests for a prefix, so any cause of disconnection counts.
    return std::any_of(c->events.begin(), c->events.end(),
                       [](const std::string& e) { return e.rfind("disconnected:", 0) == 0; });
  };
  auto settled = [&](Client* c) { return c->net->IsConnected() || gone(c); };
  ASSERT_TRUE(PumpUntil(all, [&] { return std::all_of(all.begin(), all.end(), settled); }));
  // A little longer, so that a client let in by mistake or thrown out late would change the count
  // below.
  PumpFor(all, 0.1);
  int in = 0;
  for (Client* c : all) {
    if (c->net->IsConnected()) {
      ++in;
      continue;
    }
    EXPECT_FALSE(c->Has("connected"));
    EXPECT_TRUE(c->Has("disconnected:ServerFull") || c->Has("disconnected:ServerTimeout"))
        << (c->events.empty() ? "" : c->events.back());
  }
  EXPECT_EQ(in, 2) << "the cap, not the server's size";

  // Someone from another address gets in while the crowd stays.
  RawPeer honest(s.port(), "127.0.0.2");
  EXPECT_TRUE(Greet(honest, all)) << "refused while a crowd holds its share";

  // A member of the crowd who leaves gives his address's place back.
  for (Client* c : all)
    if (c->net->IsConnected()) {
      c->net->Disconnect();
      break;
    }
  // Three sessions less one. The server has to have noticed the departure first, or the new client
  // would be the third from its address and be refused.
  ASSERT_TRUE(PumpUntil(all, [&] { return s.server.sessionCount() == 2; }));
  Client again;
  Connect(s, {&again});
  EXPECT_TRUE(again.net->IsConnected());
}

TEST(RoomsIntegration, APacketOverTheMessageLimitIsDroppedOnArrival) {
  Server s;
  Client a, b;
  Clients all{&a, &b};
  Connect(s, all);
  Meet("1616", all);
  struct Case {
    size_t size;
    bool arrives;  // and is judged there: a ping with padding, so its sender goes
  } cases[] = {
      {Limits::kMaxMessageBytes, true},
      {Limits::kMaxMessageBytes + 1, false},
      {size_t{1} << 20, false},
  };
  for (auto& c : cases) {
    bool released = false;  // outlives the peer, whose end lets go of the packet too
    RawPeer raw(s.port());
    ASSERT_TRUE(Greet(raw, all)) << c.size;
    // All zeros after the kind byte, so the packet is well formed up to the padding and its size
    // is what is being tested.
    std::vector<uint8_t> big(c.size, 0);
    big[0] = msg::Ping::kKind;
    raw.Send(big, kReliable, &released);
    // Pings meanwhile, on the events channel, which the big packet does not hold back.
    int pongs = raw.Count(msg::Pong::kKind);
    bool connected = true;
    std::optional<uint32_t> cause;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!cause && std::chrono::steady_clock::now() < end) {
      raw.Send(msg::Encode(msg::Ping{1}), kEvents);
      PumpOnce(all);
      cause = raw.Poll(connected);
    }
    if (c.arrives) {
      // A packet of exactly the limit is still accepted and then read, and the padding makes it a
      // bad message. The disconnect is thus the proof that it arrived whole.
      ASSERT_TRUE(cause.has_value()) << c.size;
      EXPECT_EQ(*cause, static_cast<uint32_t>(DisconnectCause::BadMessage)) << c.size;
      continue;
    }
    EXPECT_FALSE(cause.has_value()) << c.size << ": refused after it was put together";
    // ENet holds on to a reliable packet until all its parts are acknowledged. Still unreleased
    // after half a second of traffic, it was not taken in by the server.
    EXPECT_FALSE(released) << c.size << ": taken in whole";
    EXPECT_GT(raw.Count(msg::Pong::kKind), pongs) << c.size << ": the rest of its traffic is served";
  }
  a.controller->Rpc("Log", RpcTarget::Others, "still here");
  ASSERT_TRUE(PumpUntil(all, [&] { return !b.calls.empty(); }));
  EXPECT_EQ(b.calls[0], "Log:1:still here");
}

TEST(RoomsIntegration, TheGameDropsAPacketOverTheServerLimitOnArrival) {
  // A hostile server: a bare host that greets the game, then sends it more than any server
  // message may be, then events on their own channel.
  bool released = false;
  ENetAddress at{};
  enet_address_set_host_ip(&at, "127.0.0.1");
  // Declared after `released`, so the host is destroyed first. Its destruction lets go of the
  // unsent packet and runs the callback that writes to the flag.
  std::unique_ptr<ENetHost, void (*)(ENetHost*)> host(enet_host_create(&at, 1, kChannelCount, 0, 0),
                                                      enet_host_destroy);
  ASSERT_NE(host, nullptr);
  ENetAddress bound{};
  // The host was bound to port 0, so the port the system chose has to be read back from the
  // socket.
  enet_socket_get_address(host->socket, &bound);
  ENetPeer* peer = nullptr;
  // Uses the peer that `service` stores when the game connects, so it must not be called before
  // then. It only queues the packet; the flush at the end of `service` sends it.
  auto send = [&](const std::vector<uint8_t>& b, uint8_t channel, bool* flag) {
    ENetPacket* p = enet_packet_create(
        b.data(), b.size(), channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    p->userData = flag;
    if (flag) p->freeCallback = [](ENetPacket* gone) { *static_cast<bool*>(gone->userData) = true; };
    enet_peer_send(peer, channel, p);
  };
  auto service = [&] {
    ENetEvent ev;
    while (enet_host_service(host.get(), &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      // Welcoming the game is all this server does to count as one; without the answer IsConnected
      // would not become true.
      if (ev.packet->data[0] == msg::Hello::kKind) send(msg::Encode(msg::Welcome{1}), kReliable, nullptr);
      enet_packet_destroy(ev.packet);
    }
    enet_host_flush(host.get());
  };
  Client c;
  ASSERT_TRUE(c.net->Connect("127.0.0.1", bound.port, "carrom_v1"));
  ASSERT_TRUE(PumpUntil({&c}, [&] {
    // There is no server thread in this test, so the host is served inside the condition, once for
    // each frame of the client.
    service();
    return c.net->IsConnected();
  }));
  std::vector<uint8_t> big(Limits::kMaxServerMessageBytes + 1, 0);
  big[0] = msg::Welcome::kKind;
  send(big, kReliable, &released);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // A released packet means that the game took it in, so that ends the loop early as a failure.
  // Otherwise it runs its 500 ms while events go out beside the big packet, on a channel the
  // packet does not block.
  while (!released && std::chrono::steady_clock::now() < end) {
    send(msg::Encode(msg::EventFrom{1, 101, Value(int32_t{1})}), kEvents, nullptr);
    service();
    PumpOnce({&c});
  }
  EXPECT_FALSE(released) << "the game took in all of it";
  EXPECT_TRUE(c.Has("event:101")) << "the rest of the traffic is served";
  EXPECT_TRUE(c.net->IsConnected());
}
