// The room logic driven in-process: the server's own handlers on connections with no socket, for
// what takes too many joins to run over the network.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/wire/Messages.h"
#include "platform/net/wire/Names.h"
#include "rooms/RoomServer.h"

using namespace eng::net;

namespace {

constexpr const char* kVersion = "carrom_v1";

// Tens of thousands of joins would otherwise fill the log.
struct QuietLog {
  QuietLog() { eng::Log::SetMinLevel(eng::LogLevel::Warning); }
  ~QuietLog() { eng::Log::SetMinLevel(eng::LogLevel::Info); }
};

struct Answer {
  bool joined = false;
  int actor = 0;
  int refused = 0;  // the JoinError code
};

struct Flags {
  bool open, listed;
  bool operator==(const Flags&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Flags& f) {
  return o << (f.open ? "open" : "closed") << ", " << (f.listed ? "listed" : "unlisted");
}

struct Rooms {
  rooms::RoomServer server;
  Rooms() : server(Unlimited()) {}
  // One client may join and leave as fast as it likes here: the rate limits are not under test.
  static rooms::ServerConfig Unlimited() {
    rooms::ServerConfig c;
    c.messagesPerSecond = 1e6;
    c.bytesPerSecond = 1e9;
    return c;
  }
  // A connection that has said its version.
  uint32_t Connect(const std::string& ip) {
    uint32_t id = server.ConnectLocal(ip);
    Send(id, msg::Hello{kVersion});
    server.TakeLocal(id);
    return id;
  }
  template <class M>
  void Send(uint32_t id, const M& m) {
    server.ReceiveLocal(id, msg::Encode(m));
  }
  std::vector<msg::ServerMessage> Take(uint32_t id) {
    std::vector<msg::ServerMessage> out;
    for (auto& bytes : server.TakeLocal(id)) {
      std::string error;
      auto m = msg::DecodeServer(bytes.data(), bytes.size(), error);
      EXPECT_TRUE(m.has_value()) << error;
      if (m) out.push_back(std::move(*m));
    }
    return out;
  }
  // The answer to a join: the actor number given, or the refusal.
  Answer Reply(uint32_t id) {
    Answer a;
    for (auto& m : Take(id)) {
      if (auto* j = std::get_if<msg::Joined>(&m)) a = {true, j->actor, 0};
      if (auto* f = std::get_if<msg::JoinFailed>(&m)) a.refused = f->code;
    }
    return a;
  }
  Answer Join(uint32_t id, const std::string& room) {
    Send(id, msg::JoinRoom{room});
    return Reply(id);
  }
  // The room's seats by actor number, negative for a kept one.
  std::vector<int> Seats(const std::string& room) {
    std::vector<int> out;
    if (const rooms::Room* r = server.RoomNamed(kVersion, room))
      for (auto& a : r->actors) out.push_back(a.active() ? a.number : -a.number);
    return out;
  }
};

}  // namespace

TEST(RoomsSeats, ActorNumbersAreNeverGivenTwiceAndALeaverLeavesNothingBehind) {
  QuietLog quiet;
  Rooms r;
  uint32_t creator = r.Connect("10.0.0.1"), other = r.Connect("10.0.0.2"), churner = r.Connect("10.0.0.3");
  r.Send(creator, msg::CreateRoom{"1234", {8, true, true, 0, 60000}, false});
  ASSERT_EQ(r.Join(other, "1234").actor, 2);

  // One client joins and leaves over and over: every number it is given is new, and the room
  // stops taking newcomers before the 16-bit numbers would come round again.
  std::vector<bool> given(65536);
  given[1] = given[2] = true;
  int joins = 0;
  Answer last;
  for (int i = 0; i < 65536; ++i) {
    last = r.Join(churner, "1234");
    if (!last.joined) break;
    r.Send(churner, msg::LeaveRoom{false});
    if (last.actor == 0 || given[last.actor]) {
      ADD_FAILURE() << "join " << joins + 1 << " was given actor " << last.actor << ", which is "
                    << (last.actor == 0 ? "nobody" : "taken");
      break;
    }
    given[last.actor] = true;
    ++joins;
    if (i % 1024 == 0) {  // the two who stay hear of every arrival and departure
      r.server.TakeLocal(creator);
      r.server.TakeLocal(other);
    }
  }
  EXPECT_EQ(joins, 65533) << "numbers 3 to 65535";
  EXPECT_EQ(last.refused, static_cast<int>(JoinError::RoomClosed));
  r.Send(churner, msg::JoinRandom{});
  EXPECT_EQ(r.Reply(churner).refused, static_cast<int>(JoinError::NoRandomMatch)) << "nor at random";

  // A newcomer after that: whatever it is given, once it has left with its seat kept and
  // dropped its connection, later broadcasts (a join, a property change) reach only live ones.
  uint32_t newcomer = r.Connect("10.0.0.4");
  Answer n = r.Join(newcomer, "1234");
  EXPECT_FALSE(n.joined && given[n.actor]) << "actor " << n.actor << " is taken";
  r.Send(newcomer, msg::LeaveRoom{true});
  r.server.DisconnectLocal(newcomer);
  r.Join(r.Connect("10.0.0.5"), "1234");
  r.Send(creator, msg::SetRoomProps{{{"turn", Value(int32_t{1})}}});
  EXPECT_EQ(r.Seats("1234"), (std::vector<int>{1, 2})) << "the two who stayed, both active";
  bool heard = false;
  for (auto& m : r.Take(other))
    if (auto* p = std::get_if<msg::RoomPropsChanged>(&m)) heard = p->sender == 1;
  EXPECT_TRUE(heard) << "the creator is still actor 1 to the other";
}

TEST(RoomsFlags, AnyoneMayCloseOrUnlistButOnlyTheMasterReopensOrRelists) {
  struct Case {
    const char* what;
    bool byMaster;
    Flags before, ask, after;
  } cases[] = {
      {"the second player closes it on arrival", false, {true, true}, {false, true}, {false, true}},
      {"a guest unlists it", false, {true, true}, {true, false}, {true, false}},
      {"a guest cannot reopen it", false, {false, true}, {true, true}, {false, true}},
      {"a guest cannot relist it", false, {true, false}, {true, true}, {true, false}},
      {"a guest's unlisting stands when his reopening does not",
       false,
       {false, true},
       {true, false},
       {false, false}},
      {"the master reopens and relists it", true, {false, false}, {true, true}, {true, true}},
      {"the master closes and unlists it", true, {true, true}, {false, false}, {false, false}},
  };
  for (auto& c : cases) {
    Rooms r;
    uint32_t master = r.Connect("10.0.0.1"), guest = r.Connect("10.0.0.2");
    r.Send(master, msg::CreateRoom{"1234", {4, true, true, 0, 0}, false});
    ASSERT_TRUE(r.Join(guest, "1234").joined) << c.what;
    r.Send(master, msg::SetRoomFlags{c.before.open, c.before.listed});
    r.Take(master), r.Take(guest);

    uint32_t by = c.byMaster ? master : guest, onlooker = c.byMaster ? guest : master;
    r.Send(by, msg::SetRoomFlags{c.ask.open, c.ask.listed});
    const rooms::Room* room = r.server.RoomNamed(kVersion, "1234");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ((Flags{room->options.open, room->options.listed}), c.after) << c.what;
    // Each device's copy ends as the room's: the asker set his own at once, the other had the old.
    for (auto [id, copy] : {std::pair{by, c.ask}, std::pair{onlooker, c.before}}) {
      for (auto& m : r.Take(id))
        if (auto* f = std::get_if<msg::RoomFlagsChanged>(&m)) copy = {f->open, f->listed};
      EXPECT_EQ(copy, c.after) << c.what << (id == by ? ": the asker's copy" : ": the other's copy");
    }
  }
}
