/*
 * Runs the connection side of the room service: it opens the ENet host, admits clients within the
 * limits, decodes what they send and puts the answers on the wire. Poll drives it all from one
 * thread: network events first, then the room timers, the directory and a flush. A decoded message
 * goes to the Handle overload for its type, and replies leave through Send or Broadcast.
 * In-process connections share this path but have no peer, so their output gathers in an outbox.
 * Start must succeed before Poll, while in-process connections need no host.
 */
#include "rooms/RoomServer.h"

#include <cstring>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/net/wire/Limits.h"
#include "platform/net/wire/Names.h"

namespace rooms {

using namespace eng::net;
using eng::Log;

namespace {

std::string PeerIp(const ENetPeer* peer) {
  char ip[64] = "?";
  enet_address_get_host_ip(&peer->address, ip, sizeof ip);
  return ip;
}

std::string PeerAddress(const ENetPeer* peer) {
  return PeerIp(peer) + ":" + std::to_string(peer->address.port);
}

// Any channel other than these two falls through to 0, ENet's default of unreliable but sequenced
// delivery.
uint32_t PacketFlags(uint8_t channel) {
  if (channel == kReliable) return ENET_PACKET_FLAG_RELIABLE;
  if (channel == kEvents) return ENET_PACKET_FLAG_UNSEQUENCED;
  return 0;  // streams: unreliable and sequenced, a late state is dropped
}

constexpr int kSocketBufferBytes = 4 << 20;

// Ties ENet's global setup to one object's lifetime. The constructor holds it as a function
// static, so several servers in a process share a single initialization.
struct EnetInit {
  EnetInit() { enet_initialize(); }
  ~EnetInit() { enet_deinitialize(); }
};

}  // namespace

RoomServer::RoomServer(ServerConfig config, std::unique_ptr<RoomDirectory> directory)
    : config_(std::move(config)),
      directory_(std::move(directory)),
      start_(std::chrono::steady_clock::now()),
      rng_(std::random_device{}()) {
  static EnetInit init;
  // With no directory given, the server opens one on a hub of its own, so the rest of the code can
  // use directory_ without a null check.
  if (!directory_) {
    ownHub_ = std::make_unique<LocalDirectoryHub>();
    directory_ = ownHub_->Open();
  }
}

// The host is null when Start was never called or failed, and then there are no peers to tell.
// Otherwise they are told at once, because destroying the host leaves no later service call to
// deliver a queued disconnect.
RoomServer::~RoomServer() {
  directory_->Detach();
  if (!host_) return;
  for (auto& [id, s] : sessions_)
    if (s->peer)
      enet_peer_disconnect_now(s->peer, static_cast<uint32_t>(DisconnectCause::DisconnectByServer));
  enet_host_destroy(host_);
}

double RoomServer::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool RoomServer::Start(std::string& error) {
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, config_.listen.c_str()) != 0) {
    error = "cannot listen on \"" + config_.listen + "\": not an IPv4 address";
    return false;
  }
  address.port = config_.port;
  // The 32 slots above maxClients let ENet complete a connection that Admit then refuses with a
  // reason. With 100 clients allowed there are 132 slots, up to the protocol's maximum.
  size_t peers =
      std::min<size_t>(static_cast<size_t>(config_.maxClients) + 32, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  host_ = enet_host_create(&address, peers, kChannelCount, 0, 0);
  if (!host_) {
    error = "cannot bind UDP " + config_.listen + ":" + std::to_string(config_.port);
    return false;
  }
  // ENet would put together up to 32 MB of one packet before we could refuse it: no client
  // message may be larger than this, so a larger one is dropped as it arrives.
  host_->maximumPacketSize = Limits::kMaxMessageBytes;
  // Past the per-address cap we refuse with a reason, and the refused peer lingers until it
  // hears us; past twice the cap ENet ignores the address's attempts, so they cannot fill its
  // peer table either.
  host_->duplicatePeers =
      std::min<size_t>(2 * static_cast<size_t>(config_.maxClientsPerAddress), ENET_PROTOCOL_MAXIMUM_PEER_ID);
  // A burst of datagrams (a crowd connecting, a moment the thread was not scheduled) waits in
  // the socket rather than being lost and resent a round trip later; the system caps it.
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
  // Reads back the port really bound: with a configured port of 0 the system chooses one, and the
  // directory must be given that one.
  ENetAddress bound{};
  enet_socket_get_address(host_->socket, &bound);
  port_ = bound.port;
  Log::Info("kelvara-rooms listening on ", config_.listen, ":", port_);
  address_ = {config_.advertisedHost(), port_};
  directory_->Attach(address_, config_.maxClients);
  if (config_.dropUnreliablePercent > 0)
    Log::Warn("dropping ", config_.dropUnreliablePercent,
              "% of the unreliable datagrams relayed (events and streams), on purpose, for testing");
  return true;
}

void RoomServer::Run(const std::atomic<bool>& stop) {
  while (!stop.load()) Poll(5);
}

// Waits at most timeoutMs for the first event, then handles those already queued without waiting
// again. Start must have created the host.
void RoomServer::Poll(uint32_t timeoutMs) {
  ENetEvent ev;
  int r = enet_host_service(host_, &ev, timeoutMs);
  while (r > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        OnConnect(ev.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        // The data pointer is null for a refused or dropped peer, whose packets may still arrive.
        // The packet is destroyed here in either case, so handlers must not keep it.
        if (auto* s = static_cast<Session*>(ev.peer->data)) OnReceive(*s, *ev.packet);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(ev.peer, ev.data);
        break;
      default:
        break;
    }
    r = enet_host_check_events(host_, &ev);
  }
  // Timers run at most 50 times a second, however often Poll is called.
  if (Now() - lastTick_ >= 0.02) Tick();
  const double now = Now();
  // The load is worked out only when the directory wants it, since it walks the lobbies.
  directory_->Tick(now, directory_->WantsLoad(now) ? Load() : ServerLoad{});
  enet_host_flush(host_);
  // Other threads read this copy, because the session map itself belongs to the polling thread.
  sessionCount_.store(static_cast<int>(sessions_.size()));
}

bool RoomServer::HasUnread() const {
  if (!host_) return false;
  enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
  // A wait of 0 ms only asks whether the socket is readable and takes nothing from it.
  return enet_socket_wait(host_->socket, &condition, 0) == 0 && (condition & ENET_SOCKET_WAIT_RECEIVE);
}

// Shared by network and in-process connections, so both count towards the same limits. The address
// count goes up only once both checks pass, and Drop takes it down again.
Session* RoomServer::Admit(ENetPeer* peer, const std::string& ip, const std::string& address) {
  if (static_cast<int>(sessions_.size()) >= config_.maxClients) {
    Log::Warn("refused ", address, ": server full");
    return nullptr;
  }
  int& fromHere = perAddress_[ip];
  if (fromHere >= config_.maxClientsPerAddress) {
    Log::Warn("refused ", address, ": ", fromHere, " connections from ", ip, " already");
    return nullptr;
  }
  ++fromHere;
  auto s = std::make_unique<Session>();
  s->id = nextSession_++;
  s->peer = peer;
  s->ip = ip;
  s->address = address;
  s->connectedAt = Now();
  s->messages.Reset(config_.messagesPerSecond, 2 * config_.messagesPerSecond, s->connectedAt);
  s->bytes.Reset(config_.bytesPerSecond, 2 * config_.bytesPerSecond, s->connectedAt);
  Log::Info("connection #", s->id, " from ", address);
  Session* raw = s.get();
  sessions_[s->id] = std::move(s);
  return raw;
}

void RoomServer::OnConnect(ENetPeer* peer) {
  Session* s = Admit(peer, PeerIp(peer), PeerAddress(peer));
  if (!s) {
    // The refused peer keeps a null data pointer, so OnDisconnect later ignores it instead of
    // dropping a session that never existed.
    enet_peer_disconnect(peer, static_cast<uint32_t>(DisconnectCause::ServerFull));
    return;
  }
  enet_peer_timeout(peer, TransportSettings::kTimeoutLimit, TransportSettings::kTimeoutMinimumMs,
                    TransportSettings::kTimeoutMaximumMs);
  enet_peer_ping_interval(peer, TransportSettings::kPingIntervalMs);
  peer->data = s;
}

// Session numbers start at 1, which leaves 0 free to mean refused.
uint32_t RoomServer::ConnectLocal(const std::string& ip) {
  Session* s = Admit(nullptr, ip, ip + ":local");
  return s ? s->id : 0;
}

void RoomServer::ReceiveLocal(uint32_t session, const std::vector<uint8_t>& bytes) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  // This packet only borrows the caller's bytes and is never given to ENet, so nothing here
  // destroys it.
  ENetPacket packet{};
  packet.data = const_cast<uint8_t*>(bytes.data());
  packet.dataLength = bytes.size();
  OnReceive(*it->second, packet);
}

void RoomServer::DisconnectLocal(uint32_t session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  Log::Info("connection #", session, " closed");
  Drop(*it->second);
}

std::vector<std::vector<uint8_t>> RoomServer::TakeLocal(uint32_t session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return {};
  return std::exchange(it->second->outbox, {});
}

const Room* RoomServer::RoomNamed(const std::string& version, const std::string& name) const {
  return const_cast<RoomServer*>(this)->FindRoom(version, name);
}

// Data carries the cause the other side gave; 0 is reported as a timeout.
void RoomServer::OnDisconnect(ENetPeer* peer, uint32_t data) {
  auto* s = static_cast<Session*>(peer->data);
  if (!s) return;  // already dropped by us
  Log::Info("connection #", s->id,
            " closed: ", data ? DisconnectCauseName(static_cast<DisconnectCause>(data)) : "timed out");
  Drop(*s);
}

// Leaves the room first, while the session still exists. Clearing the peer's pointer matters
// because ENet reuses its slots, and a late event must not reach the freed session. Nothing may
// use s after this.
void RoomServer::Drop(Session& s) {
  LeaveSeat(s, true);
  if (s.peer) s.peer->data = nullptr;
  if (--perAddress_[s.ip] == 0) perAddress_.erase(s.ip);
  sessions_.erase(s.id);
}

// The session is gone on return, though the peer still has its disconnect to finish. Callers must
// return at once and not touch s.
void RoomServer::Kick(Session& s, DisconnectCause cause, const std::string& why) {
  Log::Warn("dropping connection #", s.id, " (", DisconnectCauseName(cause), "): ", why);
  if (s.peer) enet_peer_disconnect(s.peer, static_cast<uint32_t>(cause));
  Drop(s);
}

void RoomServer::OnReceive(Session& s, const ENetPacket& packet) {
  double now = Now();
  // A message over the message rate is not charged to the byte budget, as the second test is then
  // skipped.
  if (!s.messages.Take(1, now) || !s.bytes.Take(static_cast<double>(packet.dataLength), now))
    return Kick(s, DisconnectCause::TooMuchTraffic, "over the message or byte rate");
  std::string error;
  auto m = msg::DecodeClient(packet.data, packet.dataLength, error);
  if (!m) return Kick(s, DisconnectCause::BadMessage, error);
  bool isHello = std::holds_alternative<msg::Hello>(*m);
  bool isPing = std::holds_alternative<msg::Ping>(*m);
  if (s.greeted == isHello || (!s.greeted && !isPing && !isHello))
    return Kick(s, DisconnectCause::BadMessage, s.greeted ? "second hello" : "message before hello");
  // The handler may kick the session, so nothing follows this call.
  std::visit([&](auto& x) { Handle(s, x); }, *m);
}

void RoomServer::Handle(Session& s, msg::Hello& m) {
  if (!ValidVersion(m.version))
    return Kick(s, DisconnectCause::VersionRefused, "version \"" + m.version + "\"");
  s.greeted = true;
  s.version = m.version;
  Log::Info("connection #", s.id, " speaks version ", m.version);
  SendMsg(s, msg::Welcome{Now()});
}

// Sends the client's own time back beside the server's, so the client can work out the round trip
// without this side keeping anything.
void RoomServer::Handle(Session& s, msg::Ping& m) { SendMsg(s, msg::Pong{m.clientTime, Now()}); }

bool RoomServer::DropsUnreliable(uint8_t channel) {
  if (channel == kReliable || config_.dropUnreliablePercent <= 0) return false;
  // Drawn by hand rather than through a distribution, whose results differ between libraries.
  return lossRng_() * (100.0 / 4294967296.0) < config_.dropUnreliablePercent;
}

void RoomServer::Send(Session& s, const Bytes& bytes, uint8_t channel) {
  if (DropsUnreliable(channel)) return;
  if (!s.peer) return s.outbox.push_back(bytes);
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), PacketFlags(channel));
  // ENet takes over the packet only when the send succeeds; after a failure it is still ours to
  // free.
  if (SendPacket(s.peer, channel, p) < 0) enet_packet_destroy(p);
}

// The host's packet bound is for what clients send; ours may be larger (a join carries the whole
// room), and ENet checks the same bound on a send, so it is lifted while one is queued.
int RoomServer::SendPacket(ENetPeer* peer, uint8_t channel, ENetPacket* p) {
  host_->maximumPacketSize = Limits::kMaxServerMessageBytes;
  int r = enet_peer_send(peer, channel, p);
  host_->maximumPacketSize = Limits::kMaxMessageBytes;
  return r;
}

// All network recipients share one packet, which ENet counts by reference. The test loss is drawn
// for each recipient, so one may miss a datagram that another gets.
void RoomServer::Broadcast(Room& r, const Bytes& bytes, uint16_t except, uint8_t channel) {
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), PacketFlags(channel));
  for (auto& a : r.actors) {
    if (!a.active() || a.number == except || DropsUnreliable(channel)) continue;
    if (a.session->peer)
      SendPacket(a.session->peer, channel, p);
    else
      a.session->outbox.push_back(bytes);
  }
  // No reference means no peer took the packet, as in a room of in-process connections only, and
  // ENet will not free it.
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

}  // namespace rooms
