#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/wire/Codec.h"

// The one table of room-service messages. Each message is a struct with its wire kind and a
// Fields() list that both the encoder and the range-checked decoder walk, so the client and
// the server cannot drift. Kinds are wire values: never renumber, only add.
namespace eng::net::msg {

enum class Target : uint8_t { All = 0, Others = 1, One = 2 };
enum class JoinOp : uint8_t { Random = 0, Create = 1, Join = 2, Rejoin = 3 };

struct RoomOptions {
  uint8_t maxPlayers = 2;  // 0: the server's maximum
  bool listed = true;
  bool open = true;
  uint32_t emptyRoomTtlMs = 0;  // how long a room with nobody active in it is kept
  int32_t playerTtlMs = -1;     // how long a departed participant's seat is kept; -1: server default
  template <class IO>
  void Fields(IO& io) {
    io.u8(maxPlayers), io.boolean(listed), io.boolean(open), io.u32(emptyRoomTtlMs), io.i32(playerTtlMs);
  }
};

struct ActorInfo {
  uint16_t actor = 0;
  bool active = true;
  Properties props;
  template <class IO>
  void Fields(IO& io) {
    io.u16(actor), io.boolean(active), io.props(props);
  }
};

struct ViewInfo {
  uint32_t view = 0;
  uint16_t creator = 0;
  uint16_t owner = 0;  // 0: the room's master
  std::string resource;
  Vec3 position;
  float rotation = 0;  // degrees about z
  template <class IO>
  void Fields(IO& io) {
    io.u32(view), io.u16(creator), io.u16(owner), io.name(resource), io.vec3(position), io.f32(rotation);
  }
};

// Messages whose only content is one record, or a set of properties.
template <uint8_t K, class Info>
struct InfoMessage {
  static constexpr uint8_t kKind = K;
  Info info;
  template <class IO>
  void Fields(IO& io) {
    info.Fields(io);
  }
};
template <uint8_t K>
struct PropsMessage {
  static constexpr uint8_t kKind = K;
  Properties props;
  template <class IO>
  void Fields(IO& io) {
    io.props(props);
  }
};

#define KELVARA_EMPTY_FIELDS \
  template <class IO>        \
  void Fields(IO&) {}

// ---- client to server ----
struct Hello {
  static constexpr uint8_t kKind = 1;
  std::string version;
  template <class IO>
  void Fields(IO& io) {
    io.str(version, Limits::kMaxVersion);
  }
};
struct Ping {
  static constexpr uint8_t kKind = 2;
  double clientTime = 0;
  template <class IO>
  void Fields(IO& io) {
    io.f64(clientTime);
  }
};
struct JoinRandom {
  static constexpr uint8_t kKind = 3;
  KELVARA_EMPTY_FIELDS
};
struct CreateRoom {
  static constexpr uint8_t kKind = 4;
  std::string name;  // empty: the server picks one
  RoomOptions options;
  bool joinIfExists = false;
  template <class IO>
  void Fields(IO& io) {
    io.str(name, Limits::kMaxRoomName), options.Fields(io), io.boolean(joinIfExists);
  }
};
struct JoinRoom {
  static constexpr uint8_t kKind = 5;
  std::string name;
  template <class IO>
  void Fields(IO& io) {
    io.str(name, Limits::kMaxRoomName);
  }
};
struct Rejoin {
  static constexpr uint8_t kKind = 6;
  std::string name;
  uint64_t token = 0;
  template <class IO>
  void Fields(IO& io) {
    io.str(name, Limits::kMaxRoomName), io.u64(token);
  }
};
struct LeaveRoom {
  static constexpr uint8_t kKind = 7;
  bool keepSeat = false;
  template <class IO>
  void Fields(IO& io) {
    io.boolean(keepSeat);
  }
};
using SetActorProps = PropsMessage<8>;
using SetRoomProps = PropsMessage<9>;
struct SetRoomFlags {
  static constexpr uint8_t kKind = 10;
  bool open = true;
  bool listed = true;
  template <class IO>
  void Fields(IO& io) {
    io.boolean(open), io.boolean(listed);
  }
};
struct Rpc {
  static constexpr uint8_t kKind = 11;
  uint32_t view = 0;
  std::string method;
  Target target = Target::All;
  uint16_t actor = 0;  // for Target::One
  Value::Array args;
  template <class IO>
  void Fields(IO& io) {
    uint8_t t = static_cast<uint8_t>(target);
    io.u32(view), io.name(method), io.u8(t), io.u16(actor), io.values(args);
    if constexpr (IO::kReading) {
      if (t > 2) io.Fail("bad call target");
      target = static_cast<Target>(t);
    }
  }
};
struct RaiseEvent {
  static constexpr uint8_t kKind = 12;
  uint8_t code = 0;
  Value content;
  template <class IO>
  void Fields(IO& io) {
    io.u8(code), io.value(content);
  }
};
struct Create {
  static constexpr uint8_t kKind = 13;
  uint32_t view = 0;
  std::string resource;
  Vec3 position;
  float rotation = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(view), io.name(resource), io.vec3(position), io.f32(rotation);
  }
};
struct Destroy {
  static constexpr uint8_t kKind = 14;
  uint32_t view = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(view);
  }
};
struct Transfer {
  static constexpr uint8_t kKind = 15;
  uint32_t view = 0;
  uint16_t owner = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(view), io.u16(owner);
  }
};
struct Stream {
  static constexpr uint8_t kKind = 16;
  uint32_t view = 0;
  Value::Array values;
  template <class IO>
  void Fields(IO& io) {
    io.u32(view), io.values(values);
  }
};

// ---- server to client ----
struct Welcome {
  static constexpr uint8_t kKind = 64;
  double serverTime = 0;
  template <class IO>
  void Fields(IO& io) {
    io.f64(serverTime);
  }
};
struct Pong {
  static constexpr uint8_t kKind = 65;
  double clientTime = 0;
  double serverTime = 0;
  template <class IO>
  void Fields(IO& io) {
    io.f64(clientTime), io.f64(serverTime);
  }
};
struct Joined {
  static constexpr uint8_t kKind = 66;
  std::string name;
  uint16_t actor = 0;
  uint16_t master = 0;
  bool rejoined = false;
  uint64_t token = 0;
  RoomOptions options;
  Properties roomProps;
  std::vector<ActorInfo> actors;  // everyone with a seat, this device included
  std::vector<ViewInfo> views;    // the creation cache, oldest first
  template <class IO>
  void Fields(IO& io) {
    io.str(name, Limits::kMaxRoomName), io.u16(actor), io.u16(master), io.boolean(rejoined), io.u64(token);
    options.Fields(io), io.props(roomProps), io.list(actors, Limits::kMaxListed),
        io.list(views, Limits::kMaxListed);
  }
};
struct JoinFailed {
  static constexpr uint8_t kKind = 67;
  JoinOp op = JoinOp::Join;
  uint16_t code = 0;
  std::string message;
  template <class IO>
  void Fields(IO& io) {
    uint8_t o = static_cast<uint8_t>(op);
    io.u8(o), io.u16(code), io.text(message);
    if constexpr (IO::kReading) {
      if (o > 3) io.Fail("bad join operation");
      op = static_cast<JoinOp>(o);
    }
  }
};
using ActorJoined = InfoMessage<68, ActorInfo>;
struct ActorLeft {
  static constexpr uint8_t kKind = 69;
  uint16_t actor = 0;
  bool seatKept = false;
  template <class IO>
  void Fields(IO& io) {
    io.u16(actor), io.boolean(seatKept);
  }
};
using ActorReturned = InfoMessage<70, ActorInfo>;
struct MasterChanged {
  static constexpr uint8_t kKind = 71;
  uint16_t actor = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u16(actor);
  }
};
struct RoomPropsChanged {
  static constexpr uint8_t kKind = 72;
  uint16_t sender = 0;
  Properties props;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.props(props);
  }
};
struct ActorPropsChanged {
  static constexpr uint8_t kKind = 73;
  uint16_t actor = 0;
  Properties props;
  template <class IO>
  void Fields(IO& io) {
    io.u16(actor), io.props(props);
  }
};
struct RoomFlagsChanged {
  static constexpr uint8_t kKind = 74;
  uint16_t sender = 0;
  bool open = true;
  bool listed = true;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.boolean(open), io.boolean(listed);
  }
};
struct RpcFrom {
  static constexpr uint8_t kKind = 75;
  uint16_t sender = 0;
  uint32_t view = 0;
  std::string method;
  Value::Array args;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.u32(view), io.name(method), io.values(args);
  }
};
struct EventFrom {
  static constexpr uint8_t kKind = 76;
  uint16_t sender = 0;
  uint8_t code = 0;
  Value content;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.u8(code), io.value(content);
  }
};
using Created = InfoMessage<77, ViewInfo>;
struct Destroyed {
  static constexpr uint8_t kKind = 78;
  uint16_t sender = 0;
  uint32_t view = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.u32(view);
  }
};
struct OwnerChanged {
  static constexpr uint8_t kKind = 79;
  uint16_t sender = 0;
  uint32_t view = 0;
  uint16_t owner = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.u32(view), io.u16(owner);
  }
};
struct StreamFrom {
  static constexpr uint8_t kKind = 80;
  uint16_t sender = 0;
  uint32_t view = 0;
  Value::Array values;
  template <class IO>
  void Fields(IO& io) {
    io.u16(sender), io.u32(view), io.values(values);
  }
};

// The room asked for is on another server (or, for a new room, another server has more room):
// the client connects there, says Hello again and repeats the same request. A JoinFailed follows
// it on the same connection, for a client too old to know this message; one that follows the
// redirect has closed the connection before reading it.
struct Redirect {
  static constexpr uint8_t kKind = 81;
  std::string host;
  uint16_t port = 0;
  template <class IO>
  void Fields(IO& io) {
    io.str(host, Limits::kMaxHost), io.u16(port);
    if constexpr (IO::kReading) {
      if (host.empty() || port == 0) io.Fail("redirect without an address");
    }
  }
};

#undef KELVARA_EMPTY_FIELDS

using ClientMessage =
    std::variant<Hello, Ping, JoinRandom, CreateRoom, JoinRoom, Rejoin, LeaveRoom, SetActorProps,
                 SetRoomProps, SetRoomFlags, Rpc, RaiseEvent, Create, Destroy, Transfer, Stream>;
using ServerMessage =
    std::variant<Welcome, Pong, Joined, JoinFailed, ActorJoined, ActorLeft, ActorReturned, MasterChanged,
                 RoomPropsChanged, ActorPropsChanged, RoomFlagsChanged, RpcFrom, EventFrom, Created,
                 Destroyed, OwnerChanged, StreamFrom, Redirect>;

template <class M>
std::vector<uint8_t> Encode(const M& m) {
  Writer w;
  uint8_t kind = M::kKind;
  w.u8(kind);
  const_cast<M&>(m).Fields(w);  // the writer only reads
  return std::move(w.bytes());
}

// The encoded size of properties, which the room's budgets are counted in.
size_t EncodedSize(const Properties& props);

// Decoders: nullopt with the reason in `error` for anything malformed, oversize, of the wrong
// direction or with trailing bytes.
std::optional<ClientMessage> DecodeClient(const uint8_t* data, size_t size, std::string& error);
std::optional<ServerMessage> DecodeServer(const uint8_t* data, size_t size, std::string& error);

}  // namespace eng::net::msg
