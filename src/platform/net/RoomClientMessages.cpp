// What the client does with each message from the server.
#include <algorithm>

#include <enet/enet.h>
#include "platform/engine/GameObject.h"

#include "platform/engine/Log.h"
#include "platform/net/RoomClient.h"
#include "platform/net/wire/Names.h"

namespace eng::net {

namespace {
Player MakePlayer(const msg::ActorInfo& a, int self) {
  return Player{a.actor, a.actor == self, !a.active, a.props};
}

// Does nothing when the actor is not in the list, so callers may run it on both lists without
// looking first.
void Erase(std::vector<Player>& list, int actor) {
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const Player& p) { return p.actorNumber == actor; }),
      list.end());
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Keeps the list sorted by actor number: 2 put into 1, 4 lands between them. It does not check for
// duplicates, so callers first make sure the actor is in neither list.
void Insert(std::vector<Player>& list, Player p) {
  auto at = std::lower_bound(list.begin(), list.end(), p.actorNumber,
                             [](const Player& x, int n) { return x.actorNumber < n; });
  list.insert(at, std::move(p));
}
}  // namespace

void RoomClient::On(msg::Welcome& m) {
  // Welcome counts once per connection; a repeated one would restart the pings and send the
  // request again.
  if (state_ != State::Greeting) return;
  state_ = State::Ready;
  double now = LocalNow();
  clock_.AddSample(connectStarted_, m.serverTime, now);  // rough, until the pings answer
  quickPings_ = kQuickPings;
  lastPing_ = -1;
  Log::Info("room service: connected as ", version_);
  // Sent ahead of any join or rejoin on the same ordered channel, so the server has the properties
  // before it handles the request.
  if (!localProps_.empty()) Send(msg::SetActorProps{localProps_});
  if (redirecting_) {
    // Where a redirect sent it: the same request again, and nothing new for the game to hear.
    redirecting_ = false;
    // Not through Request, which would reset hops_ and visited_ and so lose the count that ends a
    // redirect loop.
    SendBytes(pending_, kReliable);
    return;
  }
  if (rejoinOnConnect_) {
    rejoinOnConnect_ = false;
    // OnConnected still follows below; the result of the rejoin comes later, as for an ordinary
    // join.
    Request(msg::Rejoin{lastRoom_, token_});
  }
  Notify([](RoomListener& l) { l.OnConnected(); });
}

// The server returns the time our ping carried, so the round trip can be measured on the local
// clock alone: sent at 12.0 and answered at 12.1, it took 0.1 s.
void RoomClient::On(msg::Pong& m) { clock_.AddSample(m.clientTime, m.serverTime, LocalNow()); }

// Replaces all room state with the server's snapshot, for a first join and a rejoin alike.
// Listeners get OnJoinedRoom last, when players, properties and objects are in place;
// OnObjectCreated for objects already in the room therefore comes before it.
void RoomClient::On(msg::Joined& m) {
  pending_.clear();
  inRoom_ = true;
  roomName_ = lastRoom_ = m.name;
  actor_ = m.actor;
  master_ = m.master;
  token_ = m.token;
  options_ = m.options;
  roomProps_ = m.roomProps;
  players_.clear();
  inactive_.clear();
  for (auto& a : m.actors) {
    Player p = MakePlayer(a, actor_);
    if (p.isLocal) {
      p.inactive = false;
      // What the server holds for this participant is merged over the local set, and both copies
      // then become that result, so they start out equal.
      MergeProperties(localProps_, p.properties);
      p.properties = localProps_;
    }
    Insert(p.inactive ? inactive_ : players_, std::move(p));
  }
  nextViewSerial_ = 1;
  for (auto& v : m.views) {
    // Carries on after the highest serial this actor has used. If actor 3 finds views 196609 and
    // 196612, the serials are 1 and 4, and the next one is 5.
    if (v.view / Limits::kViewsPerActor == static_cast<uint32_t>(actor_))
      nextViewSerial_ = std::max(nextViewSerial_, v.view % Limits::kViewsPerActor + 1);
    if (NetworkView* existing = FindView(v.view))
      existing->ownerActor = v.owner;  // kept across a rejoin
    else
      Materialise(v);
  }
  Log::Info("room service: ", m.rejoined ? "rejoined " : "joined ", m.name, " as actor ", actor_, " with ",
            players_.size(), " in the room");
  int count = PlayerCount();
  Notify([&](RoomListener& l) { l.OnJoinedRoom(count); });
}

void RoomClient::On(msg::JoinFailed& m) {
  pending_.clear();
  // After a refused redirect the server's own Moved answer would tell the player little, so it is
  // replaced by the redirect error with the list of servers visited.
  if (loopRefused_ && m.code == static_cast<uint16_t>(JoinError::Moved)) {
    // The refusal that came with the redirect not followed: it says why in this game's words.
    loopRefused_ = false;
    m.code = static_cast<uint16_t>(JoinError::TooManyRedirects);
    m.message = std::string(JoinErrorText(JoinError::TooManyRedirects)) + " (" + Join(visited_) + ")";
  }
  int code = m.code;
  Log::Info("room service: join refused (", code, "): ", m.message);
  switch (m.op) {
    case msg::JoinOp::Random:
      Notify([&](RoomListener& l) { l.OnJoinRandomFailed(code, m.message); });
      break;
    case msg::JoinOp::Create:
      Notify([&](RoomListener& l) { l.OnCreateRoomFailed(code, m.message); });
      break;
    case msg::JoinOp::Join:
    // A failed rejoin is reported like a failed join by name; there is no callback of its own.
    case msg::JoinOp::Rejoin:
      Notify([&](RoomListener& l) { l.OnJoinRoomFailed(code, m.message); });
      break;
  }
}

void RoomClient::On(msg::ActorJoined& m) {
  // An actor already known is ignored, this device and kept seats included. Someone coming back to
  // a kept seat is handled by ActorReturned.
  if (!inRoom_ || FindPlayer(m.info.actor)) return;
  Player p = MakePlayer(m.info, actor_);
  p.inactive = false;
  Insert(players_, p);
  Notify([&](RoomListener& l) { l.OnPlayerEnteredRoom(p); });
}

void RoomClient::On(msg::ActorLeft& m) {
  if (!inRoom_) return;
  const Player* found = FindPlayer(m.actor);
  if (!found) return;
  // Copied because the pointer leads into the list that is about to be erased from.
  Player p = *found;
  bool wasActive = !p.inactive;
  Erase(players_, m.actor);
  Erase(inactive_, m.actor);
  if (m.seatKept) {
    p.inactive = true;
    Insert(inactive_, p);
  }
  // Told once: a kept seat that later expires is not a second departure.
  if (wasActive) Notify([&](RoomListener& l) { l.OnPlayerLeftRoom(p); });
}

void RoomClient::On(msg::ActorReturned& m) {
  if (!inRoom_) return;
  // Removed from both lists, so that the insert below cannot leave the actor in twice. The entry
  // is rebuilt from the message, not from the properties remembered here.
  Erase(inactive_, m.info.actor);
  Erase(players_, m.info.actor);
  Player p = MakePlayer(m.info, actor_);
  p.inactive = false;
  Insert(players_, p);
  Notify([&](RoomListener& l) { l.OnPlayerReturned(p); });
}

void RoomClient::On(msg::MasterChanged& m) {
  if (!inRoom_ || master_ == m.actor) return;
  master_ = m.actor;
  const Player* p = FindPlayer(master_);
  // If the new master is not in either list, listeners still get a Player with the right number
  // and empty properties.
  Player copy = p ? *p : Player{master_, master_ == actor_, false, {}};
  Notify([&](RoomListener& l) { l.OnMasterClientSwitched(copy); });
}

void RoomClient::On(msg::RoomPropsChanged& m) {
  if (!inRoom_) return;
  MergeProperties(roomProps_, m.props);
  Notify([&](RoomListener& l) { l.OnRoomPropertiesUpdate(m.props); });
}

void RoomClient::On(msg::ActorPropsChanged& m) {
  Player* p = inRoom_ ? MutablePlayer(m.actor) : nullptr;
  if (!p) return;
  MergeProperties(p->properties, m.props);
  Player copy = *p;
  Notify([&](RoomListener& l) { l.OnPlayerPropertiesUpdate(copy, m.props); });
}

void RoomClient::On(msg::RoomFlagsChanged& m) {
  options_.open = m.open;
  options_.listed = m.listed;
}

void RoomClient::On(msg::RpcFrom& m) {
  NetworkView* v = FindView(m.view);
  if (!v) {
    Log::Warn("call ", m.method, " for view ", m.view, " from actor ", m.sender,
              ": no such view here, dropped");
    return;
  }
  v->Dispatch(m.method, m.args, MessageInfo{m.sender, v});
}

void RoomClient::On(msg::EventFrom& m) {
  Notify([&](RoomListener& l) { l.OnEvent(m.code, m.content, m.sender); });
}

void RoomClient::On(msg::Created& m) {
  if (!inRoom_) return;
  // A second object under the same id would take the first one's place in the table and leave it
  // out of reach of calls and streams.
  if (FindView(m.info.view)) {
    Log::Warn("view ", m.info.view, " created twice: the second ignored");
    return;
  }
  Materialise(m.info);
}

void RoomClient::On(msg::Destroyed& m) {
  NetworkView* v = FindView(m.view);
  if (!v) return Log::Info("destruction of view ", m.view, ": no such view here");
  // Unregistered first, so that later messages in the same frame no longer find the view.
  UnregisterView(v);
  engine_.Destroy(v->gameObject());
}

void RoomClient::On(msg::OwnerChanged& m) {
  if (NetworkView* v = FindView(m.view))
    v->ownerActor = m.owner;
  else
    Log::Info("owner of view ", m.view, ": no such view here");
}

// Moves the waiting request to another server. The old host is closed and a new one opened without
// telling listeners; Welcome from the new server then sends pending_ again.
void RoomClient::On(msg::Redirect& m) {
  const std::string to = m.host + ":" + std::to_string(m.port);
  if (pending_.empty() || inRoom_) {
    Log::Warn("room service: a redirect to ", to, " with no request waiting: ignored");
    return;
  }
  visited_.push_back(to);
  // visited_ begins with the server first asked. Going from A to B and back gives A, B, A, where A
  // counts twice, so the redirect is refused. Without a repeat, three redirects are followed and
  // the fourth is refused.
  if (hops_ >= kMaxRedirects || std::count(visited_.begin(), visited_.end(), to) > 1) {
    Log::Error("room service: not following the redirect to ", to, ": been through ", Join(visited_));
    loopRefused_ = true;
    return;
  }
  ++hops_;
  Log::Info("room service: sent on to ", to);
  // Quietly: for the game this is still the one connection and the one request.
  if (peer_) enet_peer_disconnect_now(peer_, static_cast<uint32_t>(DisconnectCause::DisconnectByClient));
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  state_ = State::Idle;
  hostName_ = m.host;
  port_ = m.port;
  std::vector<uint8_t> request = pending_;
  if (!StartConnection()) {
    // The game is told here after all: it hears OnDisconnected, and the request is dropped without
    // a join failure.
    CloseConnection(DisconnectCause::ServerTimeout, true);
    return;
  }
  pending_ = std::move(request);
  redirecting_ = true;
}

void RoomClient::On(msg::StreamFrom& m) {
  NetworkView* v = FindView(m.view);
  if (!v) return Log::Debug("stream for view ", m.view, ": no such view here, dropped");
  if (v->isMine()) return;  // a late state from a previous owner
  // The message is a decoded copy of our own that nobody reads afterwards, so its values can be
  // moved out.
  NetStream s(std::move(m.values));
  v->ReadStream(s, MessageInfo{m.sender, v});
}

}  // namespace eng::net
