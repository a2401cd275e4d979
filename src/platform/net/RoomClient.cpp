/*
 * Drives the client side of the room protocol over one ENet host with a single peer. Connect leads
 * from Idle through Connecting (ENet handshake) and Greeting (Hello sent) to Ready, which the
 * handler for Welcome sets. Service runs at the start of each frame, decodes what has arrived and
 * hands it to the On overload for its type, so listeners are told from within that call. Changes
 * made here go out through SendBytes, mostly after the local copy is updated, and are flushed at
 * the end of the frame. Room state ends with the connection, while the last room, token, local
 * properties and view table stay for a rejoin.
 */
#include "platform/net/RoomClient.h"

#include <enet/enet.h>

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkPrefabs.h"
#include "platform/net/wire/Names.h"

namespace eng::net {

namespace {
// The channel decides the delivery. Reliable packets are resent and kept in order, and events may
// arrive in any order or not at all. The remaining case, 0, is ENet's unreliable but sequenced
// mode: a stream packet older than one already delivered is dropped, so stale state does not
// overwrite newer state.
uint32_t PacketFlags(uint8_t channel) {
  if (channel == kReliable) return ENET_PACKET_FLAG_RELIABLE;
  if (channel == kEvents) return ENET_PACKET_FLAG_UNSEQUENCED;
  return 0;
}

void InitEnet() {
  // A function-local static is initialised once per process, so a second RoomClient does not
  // initialise ENet again.
  static bool done = [] {
    enet_initialize();
    return true;
  }();
  (void)done;
}
}  // namespace

RoomClient::RoomClient(Engine& engine) : engine_(engine), start_(std::chrono::steady_clock::now()) {
  InitEnet();
}

// Tells no listener, unlike Disconnect. The peer lives in the host's memory, so the goodbye has to
// go out before the host is destroyed.
RoomClient::~RoomClient() {
  if (host_) {
    if (peer_) enet_peer_disconnect_now(peer_, static_cast<uint32_t>(DisconnectCause::DisconnectByClient));
    enet_host_destroy(host_);
  }
}

double RoomClient::LocalNow() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double RoomClient::ServerTime() const { return clock_.ServerTime(LocalNow()); }

// ---- connection ----

bool RoomClient::Connect(const std::string& host, uint16_t port, const std::string& version) {
  // Connecting, Greeting and Ready all refuse a new attempt; the caller has to Disconnect first.
  if (state_ != State::Idle) {
    Log::Warn("room service: already connected or connecting");
    return false;
  }
  if (!ValidVersion(version)) {
    Log::Error("room service: the version \"", version, "\" cannot be sent");
    return false;
  }
  hostName_ = host;
  port_ = port;
  version_ = version;
  // Drops what an earlier attempt left behind, so that Welcome neither rejoins the old room nor
  // repeats an old request on this fresh connection.
  rejoinOnConnect_ = false;
  redirecting_ = false;
  pending_.clear();
  return StartConnection();
}

// Needs a room joined before and a token that is not 0, which LeaveRoom clears unless the seat is
// kept. A redirect overwrites hostName_ and port_, so this goes back to the server last reached,
// not necessarily the one given to Connect. While a connection is still being set up it returns
// false.
bool RoomClient::ReconnectAndRejoin() {
  if (lastRoom_.empty() || token_ == 0 || inRoom_) return false;
  if (IsConnected())
    return Request(msg::Rejoin{lastRoom_, token_});  // still connected: just take the seat back
  if (state_ != State::Idle || hostName_.empty()) return false;
  rejoinOnConnect_ = true;
  return StartConnection();
}

// Shared by Connect, ReconnectAndRejoin and redirects, so it leaves pending_ and the rejoin flags
// to them. True means only that the attempt has begun; the outcome shows up in Service. On failure
// the state is still Idle and no listener has been told, which is left to the caller.
bool RoomClient::StartConnection() {
  ENetAddress addr{};
  if (enet_address_set_host(&addr, hostName_.c_str()) != 0) {
    Log::Error("room service: cannot resolve ", hostName_);
    return false;
  }
  addr.port = port_;
  // The null address makes a host that accepts no incoming connections, with room for one peer and
  // no bandwidth limits.
  host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host_) {
    Log::Error("room service: cannot open a UDP socket");
    return false;
  }
  // No server message may be larger, so ENet drops a larger packet as it arrives instead of
  // putting together up to 32 MB of it first.
  host_->maximumPacketSize = Limits::kMaxServerMessageBytes;
  peer_ = enet_host_connect(host_, &addr, kChannelCount, 0);
  if (!peer_) {
    enet_host_destroy(host_);
    host_ = nullptr;
    return false;
  }
  enet_peer_timeout(peer_, TransportSettings::kTimeoutLimit, TransportSettings::kTimeoutMinimumMs,
                    TransportSettings::kTimeoutMaximumMs);
  enet_peer_ping_interval(peer_, TransportSettings::kPingIntervalMs);
  state_ = State::Connecting;
  cause_ = DisconnectCause::None;
  // Used twice: Service measures the connect timeout from here, and Welcome takes it as the send
  // time of the first clock sample.
  connectStarted_ = LocalNow();
  clock_.Reset();
  Log::Info("room service: connecting to ", hostName_, ":", port_, " as ", version_);
  return true;
}

void RoomClient::Disconnect() {
  if (state_ == State::Idle) return;
  CloseConnection(DisconnectCause::DisconnectByClient, true);
}

// The one way down for a connection that was up or being set up, except for a redirect, which
// swaps hosts quietly. All state is reset before any listener hears of it, so a listener may call
// Connect or ReconnectAndRejoin from its callback.
void RoomClient::CloseConnection(DisconnectCause cause, bool notify) {
  if (host_) {
    if (peer_ && cause == DisconnectCause::DisconnectByClient) {
      enet_peer_disconnect_now(peer_, static_cast<uint32_t>(cause));
    }
    enet_host_destroy(host_);
  }
  host_ = nullptr;
  peer_ = nullptr;
  state_ = State::Idle;
  cause_ = cause;
  redirecting_ = false;
  pending_.clear();
  // Read before ResetRoom clears it; OnLeftRoom would otherwise not be sent. A listener in a room
  // hears OnLeftRoom first and OnDisconnected after it.
  bool wasInRoom = inRoom_;
  ResetRoom();
  Log::Info("room service: disconnected (", DisconnectCauseName(cause), ")");
  if (!notify) return;
  if (wasInRoom) Notify([](RoomListener& l) { l.OnLeftRoom(); });
  std::string name = DisconnectCauseName(cause);
  Notify([&](RoomListener& l) { l.OnDisconnected(cause, name); });
}

// Leaves lastRoom_, token_ and localProps_ alone because a rejoin needs them, and views_ because
// the objects belong to their scene and may be matched again when the room is rejoined.
void RoomClient::ResetRoom() {
  inRoom_ = false;
  roomName_.clear();
  actor_ = master_ = 0;
  roomProps_.clear();
  players_.clear();
  inactive_.clear();
}

// ---- frame hooks ----

void RoomClient::OnFrameStart() { Service(); }

void RoomClient::OnLateUpdate() {
  if (inRoom_) SendStreams();
}

// Sends what the frame has queued now; otherwise it would wait for the next Service call, a frame
// later.
void RoomClient::OnFrameEnd() {
  if (host_) enet_host_flush(host_);
}

void RoomClient::Service() {
  if (!host_) return;
  ENetEvent ev;
  // host_ is tested on each round because a handler can close the connection or, on a redirect,
  // put a new host in its place. The zero timeout makes the call poll without waiting.
  while (host_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        state_ = State::Greeting;
        Send(msg::Hello{version_});
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        // Copy out first: a handler may close the connection, which frees the packet's host.
        std::vector<uint8_t> bytes(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        OnPacket(bytes.data(), bytes.size());
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        DisconnectCause cause = static_cast<DisconnectCause>(ev.data);
        // ENet gives 0 when the peer timed out, and a number beyond the last known cause cannot be
        // named. Both become a timeout: ClientTimeout if the connection was Ready, ServerTimeout
        // if it had not got that far.
        if (ev.data == 0 || ev.data > static_cast<uint32_t>(DisconnectCause::TooMuchTraffic))
          cause = state_ == State::Ready ? DisconnectCause::ClientTimeout : DisconnectCause::ServerTimeout;
        // ENet has already reset this peer, so CloseConnection must not send a goodbye through it.
        peer_ = nullptr;
        CloseConnection(cause, true);
        return;
      }
      default:
        break;
    }
  }
  if (!host_) return;
  double now = LocalNow();
  // Covers both the handshake and the wait for Welcome, so a server that connects but never
  // answers Hello is given up too. Each redirect starts the time afresh.
  if (state_ != State::Ready && now - connectStarted_ > connectTimeoutSeconds) {
    CloseConnection(DisconnectCause::ServerTimeout, true);
    return;
  }
  // Welcome sets quickPings_ to 4, so the first four calls in Ready each send a ping and later
  // ones follow a second apart. The ping carries the local time, which comes back in the Pong.
  if (state_ == State::Ready && (quickPings_ > 0 || now - lastPing_ >= kPingInterval)) {
    if (quickPings_ > 0) --quickPings_;
    lastPing_ = now;
    Send(msg::Ping{now});
  }
}

bool RoomClient::SendBytes(const std::vector<uint8_t>& bytes, uint8_t channel) {
  if (!peer_ || state_ == State::Idle || state_ == State::Connecting) return false;
  // Never send what the server would take for a malformed message (and drop us for).
  std::string error;
  if (!msg::DecodeClient(bytes.data(), bytes.size(), error)) {
    Log::Error("room service: message not sent: ", error);
    return false;
  }
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), PacketFlags(channel));
  // ENet owns the packet once it is queued; after a failure it is still ours and has to be freed
  // here.
  if (enet_peer_send(peer_, channel, p) < 0) {
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

void RoomClient::OnPacket(const uint8_t* data, size_t size) {
  std::string error;
  auto m = msg::DecodeServer(data, size, error);
  if (!m) {
    Log::Error("room service: bad message from the server dropped: ", error);
    return;
  }
  std::visit([this](auto& x) { On(x); }, *m);
}

// Walks a copy, since a callback may add or remove listeners. If A's callback removes B, the
// second check finds B gone and skips it; a listener added meanwhile waits for the next
// notification. The owned flag is needed because a listener without an owner has an empty
// weak_ptr, which also reads as expired.
void RoomClient::Notify(const std::function<void(RoomListener&)>& f) {
  std::vector<ListenerEntry> copy = listeners_;
  for (auto& e : copy) {
    if (e.owned && e.life.expired()) continue;
    bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const ListenerEntry& x) { return x.listener == e.listener; });
    if (stillThere) f(*e.listener);
  }
}

void RoomClient::AddListener(RoomListener* listener, const Lifetime* owner) {
  // Keeps one entry per listener: adding it again replaces its owner and moves it to the end of
  // the order.
  RemoveListener(listener);
  ListenerEntry e{listener, owner != nullptr, {}};
  if (owner) e.life = owner->lifetimeToken();
  listeners_.push_back(e);
}

void RoomClient::RemoveListener(RoomListener* listener) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const ListenerEntry& e) { return e.listener == listener; }),
                   listeners_.end());
}

// ---- rooms ----

bool RoomClient::JoinRandomRoom() {
  if (!IsConnected() || inRoom_) return false;
  return Request(msg::JoinRandom{});
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (!IsConnected() || inRoom_) return false;
  return Request(msg::CreateRoom{name, options, false});
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  if (!IsConnected() || inRoom_) return false;
  return Request(msg::CreateRoom{name, options, true});
}

bool RoomClient::JoinRoom(const std::string& name) {
  if (!IsConnected() || inRoom_) return false;
  return Request(msg::JoinRoom{name});
}

// Does not wait for the server: the room is gone here as soon as the message is queued. Giving up
// the seat also clears the token, so ReconnectAndRejoin then refuses.
bool RoomClient::LeaveRoom(bool becomeInactive) {
  if (!inRoom_) return false;
  Send(msg::LeaveRoom{becomeInactive});
  if (!becomeInactive) token_ = 0;
  ResetRoom();
  Notify([](RoomListener& l) { l.OnLeftRoom(); });
  return true;
}

void RoomClient::SetRoomOpen(bool open) {
  if (!inRoom_) return;
  options_.open = open;
  // The message holds both flags, so the one not being changed is repeated from options_.
  Send(msg::SetRoomFlags{options_.open, options_.listed});
}

void RoomClient::SetRoomListed(bool listed) {
  if (!inRoom_) return;
  options_.listed = listed;
  Send(msg::SetRoomFlags{options_.open, options_.listed});
}

void RoomClient::CloseRoom() {
  if (!inRoom_) return;
  options_.open = options_.listed = false;
  Send(msg::SetRoomFlags{false, false});
}

// The pointer leads into one of the two vectors, so it is good only until a player is added,
// removed or moved between them. Handlers copy the Player before they notify.
const Player* RoomClient::FindPlayer(int actor) const {
  for (auto* list : {&players_, &inactive_})
    for (auto& p : *list)
      if (p.actorNumber == actor) return &p;
  return nullptr;
}

Player* RoomClient::MutablePlayer(int actor) { return const_cast<Player*>(FindPlayer(actor)); }

void RoomClient::SetLocalPlayerProperties(const Properties& change) {
  // Merged into a copy first, so a change over the budget leaves everything as it was. Outside a
  // room or while disconnected the result is still kept, and Welcome sends the whole set; when
  // connected, just the change goes out.
  Properties merged = localProps_;
  MergeProperties(merged, change);
  if (msg::EncodedSize(merged) > Limits::kMaxActorPropertyBytes) {
    Log::Error("room service: participant properties over their budget: not set");
    return;
  }
  localProps_ = std::move(merged);
  if (Player* me = inRoom_ ? MutablePlayer(actor_) : nullptr) MergeProperties(me->properties, change);
  if (IsConnected()) Send(msg::SetActorProps{change});
}

void RoomClient::SetRoomProperties(const Properties& change) {
  if (!inRoom_) return;
  Properties merged = roomProps_;
  MergeProperties(merged, change);
  if (msg::EncodedSize(merged) > Limits::kMaxRoomPropertyBytes) {
    Log::Error("room service: room properties over their budget: not set");
    return;
  }
  roomProps_ = std::move(merged);
  Send(msg::SetRoomProps{change});
  // Listeners here are told at once, without waiting for the server, so a listener that sets
  // properties from this callback calls itself again.
  Notify([&](RoomListener& l) { l.OnRoomPropertiesUpdate(change); });
}

void RoomClient::RaiseEvent(uint8_t code, const Value& content) {
  if (inRoom_) Send(msg::RaiseEvent{code, content}, kEvents);
}

// ---- objects ----

NetworkView* RoomClient::FindView(uint32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second.get();
}

void RoomClient::RegisterView(NetworkView* view) {
  if (!view || view->viewId == 0) return;
  NetworkView* existing = FindView(view->viewId);
  if (existing && existing != view)
    Log::Warn("view id ", view->viewId, " is taken by ", existing->gameObject()->name, ": ",
              view->gameObject()->name, " replaces it");
  views_[view->viewId] = view;
}

void RoomClient::UnregisterView(NetworkView* view) {
  auto it = views_.find(view->viewId);
  // Another view may have taken the id since; its entry must stay. An entry whose view has ended
  // is cleared as well.
  if (it != views_.end() && (it->second.get() == view || !it->second)) views_.erase(it);
}

// Builds the object for both a local Instantiate and one announced by the server. The view is
// registered before the creation handlers run, so they can already find it by id and make calls on
// it. The object's own components hear first, then the room listeners.
GameObject* RoomClient::Materialise(const msg::ViewInfo& info) {
  const PrefabFactory* make = NetworkPrefabs::Find(info.resource);
  if (!make) {
    Log::Error("room service: no object factory for \"", info.resource, "\": view ", info.view,
               " not created");
    return nullptr;
  }
  NetworkView* view = nullptr;
  GameObject* obj = engine_.Instantiate([&](Engine& e) {
    GameObject* o = (*make)(e, info.position, info.rotation);
    if (!o) return o;
    view = o->GetComponent<NetworkView>();
    if (!view) view = o->AddComponent<NetworkView>();
    view->viewId = info.view;
    view->ownerActor = info.owner;
    view->creatorActor = info.creator;
    view->resource = info.resource;
    return o;
  });
  if (!obj) return nullptr;
  RegisterView(view);
  MessageInfo mi{info.creator, view};
  for (auto& c : obj->components())
    if (auto* h = dynamic_cast<NetworkCreatedHandler*>(c.get())) h->OnNetworkCreated(mi);
  // A listener may destroy the new object; the Ref then reads empty and the listeners after it are
  // not handed a dead view.
  Ref<NetworkView> alive(view);
  Notify([&](RoomListener& l) {
    if (alive) l.OnObjectCreated(*alive);
  });
  return obj;
}

GameObject* RoomClient::Instantiate(const std::string& resource, Vec3 position, float rotation) {
  if (!inRoom_) {
    Log::Error("room service: ", resource, " not created: not in a room");
    return nullptr;
  }
  if (!NetworkPrefabs::Find(resource) || resource.size() > Limits::kMaxName) {
    Log::Error("room service: no object factory for \"", resource, "\"");
    return nullptr;
  }
  // Ids are the actor number times the per-actor range plus a serial: with 65536 ids each, actor 3
  // starts at 196609. The loop steps over ids whose objects still exist here, for instance from an
  // earlier stay in a room.
  while (nextViewSerial_ < Limits::kViewsPerActor &&
         FindView(static_cast<uint32_t>(actor_) * Limits::kViewsPerActor + nextViewSerial_))
    ++nextViewSerial_;
  if (nextViewSerial_ >= Limits::kViewsPerActor || views_.size() >= Limits::kMaxListed) {
    Log::Error("room service: no view ids left");
    return nullptr;
  }
  msg::ViewInfo info{static_cast<uint32_t>(actor_) * Limits::kViewsPerActor + nextViewSerial_++,
                     static_cast<uint16_t>(actor_),
                     static_cast<uint16_t>(actor_),
                     resource,
                     position,
                     rotation};
  // Sent first, so that calls the creation handlers make reach the others after it.
  Send(msg::Create{info.view, resource, position, rotation});
  return Materialise(info);
}

bool RoomClient::Destroy(NetworkView* view) {
  if (!view) return false;
  // Outside a room there is no one to ask or tell, so the object is simply destroyed.
  if (inRoom_) {
    if (view->Owner() != actor_ && !IsMasterClient()) {
      Log::Warn("view ", view->viewId, " may be destroyed by its owner or the master only");
      return false;
    }
    Send(msg::Destroy{view->viewId});
  }
  // Taken out of the table right away, so calls and streams still on their way to this id are
  // dropped.
  UnregisterView(view);
  engine_.Destroy(view->gameObject());
  return true;
}

bool RoomClient::TransferOwnership(NetworkView* view, int actor) {
  if (!view || !inRoom_) return false;
  if (view->Owner() != actor_ && !IsMasterClient()) {
    Log::Warn("view ", view->viewId, " may be handed over by its owner or the master only");
    return false;
  }
  // 0 hands the view to whoever is master. Otherwise the new owner must be present: a participant
  // whose seat is merely kept could not stream its state.
  if (actor != 0 && !(FindPlayer(actor) && !FindPlayer(actor)->inactive)) return false;
  view->ownerActor = actor;
  return Send(msg::Transfer{view->viewId, static_cast<uint16_t>(actor)});
}

void RoomClient::SendRpc(NetworkView& view, const std::string& name, RpcTarget target, int actor,
                         Value::Array args) {
  Send(msg::Rpc{view.viewId, name, target, static_cast<uint16_t>(actor), std::move(args)});
}

void RoomClient::SendStreams() {
  double now = engine_.unscaledTime();
  // The tolerance absorbs rounding. At 10 per second and 60 frames per second, the sixth frame
  // comes 0.1 s after the last send; should it compute as 0.0999999, it still counts instead of
  // slipping to the seventh. A rate of 0 or less turns streaming off, and the negative start value
  // lets the first send through.
  if (sendRate <= 0 || (lastStreamSend_ >= 0 && now - lastStreamSend_ < 1.0 / sendRate - 1e-6)) return;
  lastStreamSend_ = now;
  for (auto& [id, ref] : views_) {
    NetworkView* v = ref.get();
    if (!v || v->observers().empty() || !v->isMine()) continue;
    NetStream s(true);
    v->WriteStream(s, MessageInfo{actor_, v});
    if (!s.values().empty()) Send(msg::Stream{id, std::move(s.values())}, kStreams);
  }
}

}  // namespace eng::net
