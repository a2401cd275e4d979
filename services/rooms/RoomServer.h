#pragma once
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "platform/net/wire/Messages.h"
#include "platform/net/wire/Names.h"
#include "platform/net/wire/Transport.h"
#include "rooms/RateLimit.h"
#include "rooms/Room.h"
#include "rooms/RoomDirectory.h"
#include "rooms/ServerConfig.h"

namespace rooms {

struct Session {
  uint32_t id = 0;
  ENetPeer* peer = nullptr;  // null for an in-process connection
  std::string ip;            // what the per-address cap counts
  std::string address;       // ip:port, for the log
  double connectedAt = 0;
  bool greeted = false;
  std::string version;         // its lobby
  eng::net::Properties props;  // published before a join, they travel with it
  Room* room = nullptr;
  uint16_t actor = 0;
  RateLimit messages, bytes;
  std::vector<std::vector<uint8_t>> outbox;  // in-process: what the server sent, until taken
};

// The room service on one ENet host, serviced from one thread. Rooms it does not hold it finds
// through the directory, and sends the client there.
class RoomServer {
 public:
  // Without a directory it has one of its own that holds nothing remote.
  explicit RoomServer(ServerConfig config, std::unique_ptr<RoomDirectory> directory = nullptr);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Binds the address and port; false with the reason when it cannot.
  bool Start(std::string& error);
  uint16_t port() const { return port_; }
  // Services the network for up to timeoutMs, then the timers.
  void Poll(uint32_t timeoutMs);
  // Polls until `stop` is set.
  void Run(const std::atomic<bool>& stop);
  double Now() const;

  // Readable from any thread.
  int roomCount() const { return roomCount_.load(); }
  int sessionCount() const { return sessionCount_.load(); }

  // In-process connections: the rooms driven through the same handlers as a peer's, with no
  // socket (tests drive tens of thousands of joins this way). Not thread-safe with Run.
  uint32_t ConnectLocal(const std::string& ip);  // the session id; 0 when refused
  void ReceiveLocal(uint32_t session, const std::vector<uint8_t>& bytes);
  void DisconnectLocal(uint32_t session);
  // What the server sent it since the last call; empty once it is gone.
  std::vector<std::vector<uint8_t>> TakeLocal(uint32_t session);
  bool IsConnected(uint32_t session) const { return sessions_.count(session) != 0; }
  const Room* RoomNamed(const std::string& version, const std::string& name) const;
  // Where clients reach it, as the directory knows it (after Start).
  const ServerAddress& address() const { return address_; }

 private:
  using Bytes = std::vector<uint8_t>;

  // Connections.
  Session* Admit(ENetPeer* peer, const std::string& ip, const std::string& address);
  void OnConnect(ENetPeer* peer);
  void OnReceive(Session& s, const ENetPacket& packet);
  void OnDisconnect(ENetPeer* peer, uint32_t data);
  void Kick(Session& s, eng::net::DisconnectCause cause, const std::string& why);
  void Drop(Session& s);
  void Send(Session& s, const Bytes& bytes, uint8_t channel = eng::net::kReliable);
  int SendPacket(ENetPeer* peer, uint8_t channel, ENetPacket* p);
  // The test aid of dropUnreliablePercent: true when this one copy of an unreliable datagram is
  // to be thrown away. Never for the reliable channel.
  bool DropsUnreliable(uint8_t channel);
  template <class M>
  void SendMsg(Session& s, const M& m, uint8_t channel = eng::net::kReliable) {
    Send(s, eng::net::msg::Encode(m), channel);
  }
  // To every active participant but `except` (0: to all).
  void Broadcast(Room& r, const Bytes& bytes, uint16_t except, uint8_t channel = eng::net::kReliable);
  template <class M>
  void BroadcastMsg(Room& r, const M& m, uint16_t except, uint8_t channel = eng::net::kReliable) {
    Broadcast(r, eng::net::msg::Encode(m), except, channel);
  }

  // Messages (RoomServer.cpp for the connection, RoomOps.cpp for the rooms).
  void Handle(Session& s, eng::net::msg::Hello& m);
  void Handle(Session& s, eng::net::msg::Ping& m);
  void Handle(Session& s, eng::net::msg::JoinRandom& m);
  void Handle(Session& s, eng::net::msg::CreateRoom& m);
  void Handle(Session& s, eng::net::msg::JoinRoom& m);
  void Handle(Session& s, eng::net::msg::Rejoin& m);
  void Handle(Session& s, eng::net::msg::LeaveRoom& m);
  void Handle(Session& s, eng::net::msg::SetActorProps& m);
  void Handle(Session& s, eng::net::msg::SetRoomProps& m);
  void Handle(Session& s, eng::net::msg::SetRoomFlags& m);
  void Handle(Session& s, eng::net::msg::Rpc& m);
  void Handle(Session& s, eng::net::msg::RaiseEvent& m);
  void Handle(Session& s, eng::net::msg::Create& m);
  void Handle(Session& s, eng::net::msg::Destroy& m);
  void Handle(Session& s, eng::net::msg::Transfer& m);
  void Handle(Session& s, eng::net::msg::Stream& m);

  // Rooms.
  Room* FindRoom(const std::string& version, const std::string& name);
  void Refuse(Session& s, eng::net::msg::JoinOp op, eng::net::JoinError e);
  void Enter(Room& r, Session& s);
  void LeaveSeat(Session& s, bool keepSeat);
  void RemoveActor(Room& r, uint16_t actor);
  void ElectMaster(Room& r);
  void Tick();
  // True when datagrams wait in the socket, not yet read.
  bool HasUnread() const;
  // The directory's side of a room: in the random pool while it takes a newcomer, the claim
  // released when it goes.
  void Publish(Room& r);
  void Forget(Room& r);
  ServerLoad Load() const;
  // Sends the client to the server at `to`, for `op`.
  void Redirect(Session& s, eng::net::msg::JoinOp op, const ServerAddress& to);
  std::string RoomLabel(const Room& r) const { return r.version + "/" + r.name; }

  ServerConfig config_;
  std::unique_ptr<LocalDirectoryHub> ownHub_;  // when it was given no directory
  std::unique_ptr<RoomDirectory> directory_;
  ServerAddress address_;
  std::chrono::steady_clock::time_point start_;
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<Session>> sessions_;
  std::unordered_map<std::string, int> perAddress_;  // sessions by ip
  uint32_t nextSession_ = 1;
  // version -> name -> room: different versions never meet.
  std::map<std::string, std::map<std::string, std::unique_ptr<Room>>> lobbies_;
  uint64_t nextRoomSerial_ = 1;
  std::mt19937_64 rng_;
  // Its own generator on a fixed seed, so the same traffic loses the same datagrams every run.
  std::mt19937 lossRng_{20261226u};
  double lastTick_ = 0;
  std::atomic<int> roomCount_{0};
  std::atomic<int> sessionCount_{0};
};

}  // namespace rooms
