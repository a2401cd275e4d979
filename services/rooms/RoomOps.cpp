// The room side of the server: joining, seats, properties and the relayed traffic.
#include <algorithm>
#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/net/wire/Limits.h"
#include "platform/net/wire/Names.h"
#include "rooms/RoomServer.h"

namespace rooms {

using namespace eng::net;
using eng::Log;

// Uses find rather than operator[], so asking for an unknown version leaves no empty lobby behind.
// The lobby keeps ownership of the room. A session may hold on to the pointer because Tick erases
// a room only when it has no actors left.
Room* RoomServer::FindRoom(const std::string& version, const std::string& name) {
  auto lobby = lobbies_.find(version);
  if (lobby == lobbies_.end()) return nullptr;
  auto it = lobby->second.find(name);
  return it == lobby->second.end() ? nullptr : it->second.get();
}

// Echoes the operation so the client can tell which request failed. No session state changes, so
// the client may try again on the same connection.
void RoomServer::Refuse(Session& s, msg::JoinOp op, JoinError e) {
  Log::Info("connection #", s.id, ": join refused: ", JoinErrorText(e));
  SendMsg(s, msg::JoinFailed{op, static_cast<uint16_t>(e), JoinErrorText(e)});
}

// Callers settle beforehand whether the session may come in; nothing is checked here. The actor is
// stored before the Joined message is built, so the newcomer finds himself in its actor list,
// while the others get only ActorJoined.
void RoomServer::Enter(Room& r, Session& s) {
  Actor a;
  a.number = static_cast<uint16_t>(r.nextActor++);
  a.session = &s;
  a.props = s.props;
  // Zero is drawn again because the rejoin handler takes a token of 0 as no token at all, and a
  // seat holding it could not be reclaimed.
  do a.token = rng_();
  while (a.token == 0);
  r.actors.push_back(a);
  s.room = &r;
  s.actor = a.number;
  // A negative value means somebody is here and stops the clock Tick uses to remove empty rooms.
  r.emptySince = -1;
  if (r.master == 0) r.master = a.number;
  Log::Info("room ", RoomLabel(r), ": connection #", s.id, " joined as actor ", a.number, " (",
            r.ActiveCount(), " in the room)");
  if (r.nextActor > Room::kLastActor)
    Log::Warn("room ", RoomLabel(r), " has given its last actor number: closed to newcomers");
  msg::Joined j{r.name, a.number, r.master, false, a.token, r.options, r.props, r.ActorInfos(), r.views};
  SendMsg(s, j);
  BroadcastMsg(r, msg::ActorJoined{{a.number, true, a.props}}, a.number);
  Publish(r);
}

// Compares with the last state announced, so the directory hears only about changes. It has to be
// called after whatever may alter Joinable: an arrival, a departure, an expired seat or new flags.
void RoomServer::Publish(Room& r) {
  bool joinable = r.Joinable();
  if (joinable == r.joinable) return;
  r.joinable = joinable;
  directory_->SetJoinable(r.version, r.name, joinable);
}

// Takes the room out of the random pool before giving up the claim on its name. Tick calls it
// while the room still exists, since the version and name are read from it.
void RoomServer::Forget(Room& r) {
  if (r.joinable) directory_->SetJoinable(r.version, r.name, false);
  r.joinable = false;
  directory_->ReleaseRoom(r.version, r.name);
}

// Tick erases rooms but leaves their lobby in the map, so empty lobbies are skipped here and only
// versions with at least one room are reported.
ServerLoad RoomServer::Load() const {
  ServerLoad l;
  l.rooms = roomCount_.load();
  l.clients = static_cast<int>(sessions_.size());
  l.capacity = config_.maxClients;
  for (auto& [version, rooms] : lobbies_)
    if (!rooms.empty()) l.versions.push_back(version);
  return l;
}

void RoomServer::Redirect(Session& s, msg::JoinOp op, const ServerAddress& to) {
  Log::Info("connection #", s.id, ": sent to ", to.ToString());
  SendMsg(s, msg::Redirect{to.host, to.port});
  // Read only by a game that does not know the redirect: it gets a clear refusal, not silence.
  std::string text = std::string(JoinErrorText(JoinError::Moved)) + " (" + to.ToString() + ")";
  SendMsg(s, msg::JoinFailed{op, static_cast<uint16_t>(JoinError::Moved), text});
}

// Takes the oldest joinable room, the one with the lowest serial. The lobby is ordered by name, so
// all of it has to be scanned: with "a" at serial 9 and "b" at serial 4, "b" wins. Other servers
// are asked only when this one has nothing to offer.
void RoomServer::Handle(Session& s, msg::JoinRandom&) {
  if (s.room) return Refuse(s, msg::JoinOp::Random, JoinError::AlreadyInRoom);
  Room* best = nullptr;
  if (auto lobby = lobbies_.find(s.version); lobby != lobbies_.end())
    for (auto& [name, r] : lobby->second)
      if (r->Joinable() && (!best || r->serial < best->serial)) best = r.get();
  if (best) return Enter(*best, s);
  if (auto there = directory_->JoinableElsewhere(s.version)) return Redirect(s, msg::JoinOp::Random, *there);
  Refuse(s, msg::JoinOp::Random, JoinError::NoRandomMatch);
}

// Local checks come first, then the directory, and the room is built only once its name is
// claimed. Each way out before that leaves no room behind, so a refused or redirected client has
// nothing to undo here.
void RoomServer::Handle(Session& s, msg::CreateRoom& m) {
  if (s.room) return Refuse(s, msg::JoinOp::Create, JoinError::AlreadyInRoom);
  const bool named = !m.name.empty();
  if (!named) {
    do {
      // Sixteen hex digits of the 64-bit draw and the terminating zero. The loop rules out a clash
      // with this server's rooms only; ClaimRoom below covers the others.
      char buf[17];
      std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng_()));
      m.name = buf;
    } while (FindRoom(s.version, m.name));
  } else if (!ValidRoomName(m.name)) {
    return Refuse(s, msg::JoinOp::Create, JoinError::BadName);
  }
  if (FindRoom(s.version, m.name)) {
    if (!m.joinIfExists) return Refuse(s, msg::JoinOp::Create, JoinError::NameTaken);
    // From here it is an ordinary join, so a closed or full room is refused with the Join
    // operation, not Create.
    msg::JoinRoom join{m.name};
    return Handle(s, join);
  }
  msg::RoomOptions o = m.options;
  // 0 players and a seat time of -1 ask for the server's defaults. They are filled in before the
  // limits are checked, so any other negative time is refused: -1 becomes defaultPlayerTtlMs, -2
  // ends in BadOptions.
  if (o.maxPlayers == 0) o.maxPlayers = static_cast<uint8_t>(config_.maxPlayersPerRoom);
  if (o.playerTtlMs == -1) o.playerTtlMs = config_.defaultPlayerTtlMs;
  if (o.maxPlayers > config_.maxPlayersPerRoom || o.playerTtlMs < 0 ||
      o.playerTtlMs > config_.maxPlayerTtlMs ||
      o.emptyRoomTtlMs > static_cast<uint32_t>(config_.maxEmptyRoomTtlMs))
    return Refuse(s, msg::JoinOp::Create, JoinError::BadOptions);
  // A name another server holds: the client goes there to join it. A new room goes to a server
  // clearly lighter than this one; the claim, made where the room will live, settles a race.
  if (named) {
    if (auto holder = directory_->HolderOf(s.version, m.name)) {
      if (!m.joinIfExists) return Refuse(s, msg::JoinOp::Create, JoinError::NameTaken);
      return Redirect(s, msg::JoinOp::Create, *holder);
    }
  }
  if (auto lighter = directory_->LighterServer(Load())) return Redirect(s, msg::JoinOp::Create, *lighter);
  ServerAddress holder;
  // Another server may have taken the name since HolderOf was asked, so the answer is checked
  // again. The claim fills in the holder, which is where the client is sent.
  if (directory_->ClaimRoom(s.version, m.name, holder) == RoomDirectory::Claim::Elsewhere) {
    if (named && !m.joinIfExists) return Refuse(s, msg::JoinOp::Create, JoinError::NameTaken);
    return Redirect(s, msg::JoinOp::Create, holder);
  }
  auto r = std::make_unique<Room>();
  r->version = s.version;
  r->name = m.name;
  // Serials rise with each room created here, which is what lets a random join find the oldest.
  r->serial = nextRoomSerial_++;
  r->options = o;
  // The reference is taken before the pointer moves into the lobby. It stays valid because only
  // ownership moves, not the room itself.
  Room& room = *r;
  lobbies_[s.version][m.name] = std::move(r);
  roomCount_.fetch_add(1);
  Log::Info("room ", RoomLabel(room), " created by connection #", s.id, " (", int(o.maxPlayers), " players, ",
            o.listed ? "listed" : "unlisted", ", ", o.open ? "open" : "closed", ")");
  Enter(room, s);
}

// A room that is both closed and full is reported as closed, since that check comes first. The
// directory is asked only when the name is not held here.
void RoomServer::Handle(Session& s, msg::JoinRoom& m) {
  if (s.room) return Refuse(s, msg::JoinOp::Join, JoinError::AlreadyInRoom);
  if (!ValidRoomName(m.name)) return Refuse(s, msg::JoinOp::Join, JoinError::BadName);
  Room* r = FindRoom(s.version, m.name);
  if (!r) {
    if (auto holder = directory_->HolderOf(s.version, m.name)) return Redirect(s, msg::JoinOp::Join, *holder);
    return Refuse(s, msg::JoinOp::Join, JoinError::NoSuchRoom);
  }
  if (!r->TakesNewcomers()) return Refuse(s, msg::JoinOp::Join, JoinError::RoomClosed);
  if (!r->HasFreeSeat()) return Refuse(s, msg::JoinOp::Join, JoinError::RoomFull);
  Enter(*r, s);
}

// The token, not the connection, proves who owns the seat. Neither the open flag nor free seats
// are checked, because the actor still has his place in the room. If the room is here but no seat
// matches, the answer is SeatGone and no other server is tried.
void RoomServer::Handle(Session& s, msg::Rejoin& m) {
  if (s.room) return Refuse(s, msg::JoinOp::Rejoin, JoinError::AlreadyInRoom);
  Room* r = ValidRoomName(m.name) ? FindRoom(s.version, m.name) : nullptr;
  Actor* a = nullptr;
  if (r)
    for (auto& x : r->actors)
      if (m.token != 0 && x.token == m.token) a = &x;
  if (!r && ValidRoomName(m.name))
    if (auto holder = directory_->HolderOf(s.version, m.name))
      return Redirect(s, msg::JoinOp::Rejoin, *holder);
  if (!a) return Refuse(s, msg::JoinOp::Rejoin, JoinError::SeatGone);
  if (a->session) {
    // The old connection has not timed out yet: the rejoin proves it is gone.
    Session* old = a->session;
    // Both links are cut before the kick. Kick ends in LeaveSeat, which would otherwise announce a
    // departure and, in a room with a seat time of 0, erase the very actor that a points to.
    a->session = nullptr;
    old->room = nullptr;
    Kick(*old, DisconnectCause::DisconnectByServer, "its seat was taken over by a rejoin");
  }
  a->session = &s;
  s.room = r;
  s.actor = a->number;
  r->emptySince = -1;
  if (r->master == 0) r->master = a->number;
  Log::Info("room ", RoomLabel(*r), ": connection #", s.id, " returned as actor ", a->number);
  // The rejoiner's own published properties win over what the seat kept.
  MergeProperties(a->props, s.props);
  msg::Joined j{r->name,    a->number, r->master,       true,    a->token,
                r->options, r->props,  r->ActorInfos(), r->views};
  SendMsg(s, j);
  BroadcastMsg(*r, msg::ActorReturned{{a->number, true, a->props}}, a->number);
  Publish(*r);
}

void RoomServer::Handle(Session& s, msg::LeaveRoom& m) { LeaveSeat(s, m.keepSeat); }

// Serves both a requested leave and a lost connection. The session is detached first, so it has no
// room even when no seat is found for it.
void RoomServer::LeaveSeat(Session& s, bool keepSeat) {
  Room* r = s.room;
  if (!r) return;
  // By the connection, not its number: nothing of a gone connection may stay for a broadcast.
  Actor* a = r->SeatOf(&s);
  s.room = nullptr;
  s.actor = 0;
  if (!a) return;
  // Copied because RemoveActor erases the element a points into, and the number is needed for the
  // log and the broadcast.
  uint16_t number = a->number;
  // A seat time of 0 turns the wish to keep the seat into a removal. Drop always asks to keep it,
  // so in such a room a lost connection removes the actor at once.
  keepSeat = keepSeat && r->options.playerTtlMs > 0;
  a->session = nullptr;
  if (keepSeat) {
    a->leftAt = Now();
    Log::Info("room ", RoomLabel(*r), ": actor ", number, " left, seat kept for ", r->options.playerTtlMs,
              " ms");
    BroadcastMsg(*r, msg::ActorLeft{number, true}, number);
    // The role moves on even though the seat is kept: a master who is away cannot act, and he does
    // not get it back just by returning.
    ElectMaster(*r);
  } else {
    Log::Info("room ", RoomLabel(*r), ": actor ", number, " left");
    RemoveActor(*r, number);
  }
  // Counts connected actors, not seats, so the empty time starts while kept seats are still
  // waiting for their owners.
  if (r->ActiveCount() == 0) r->emptySince = Now();
  Publish(*r);
}

// Clients hear of the departure first, then of each view affected, then of a new master if there
// is one. Who created a view decides before who holds it: when actor 3 goes, a view he made is
// destroyed even if actor 5 owns it, while one made by 5 and held by 3 stays with owner 0.
void RoomServer::RemoveActor(Room& r, uint16_t number) {
  r.actors.erase(
      std::remove_if(r.actors.begin(), r.actors.end(), [&](const Actor& a) { return a.number == number; }),
      r.actors.end());
  BroadcastMsg(r, msg::ActorLeft{number, false}, 0);
  // A participant gone for good takes his objects with him; what he held of others' goes back to
  // the master.
  std::vector<msg::ViewInfo> kept;
  for (auto& v : r.views) {
    if (v.creator == number) {
      BroadcastMsg(r, msg::Destroyed{number, v.view}, 0);
      continue;
    }
    if (v.owner == number) {
      v.owner = 0;
      BroadcastMsg(r, msg::OwnerChanged{0, v.view, 0}, 0);
    }
    kept.push_back(v);
  }
  r.views = std::move(kept);
  // Views that nobody created at run time have no entry in views, only an owner here while someone
  // holds them. Erasing the entry is what gives the view back.
  for (auto it = r.sceneOwners.begin(); it != r.sceneOwners.end();) {
    if (it->second == number) {
      BroadcastMsg(r, msg::OwnerChanged{0, it->first, 0}, 0);
      it = r.sceneOwners.erase(it);
    } else {
      ++it;
    }
  }
  ElectMaster(r);
  Publish(r);
}

// Does nothing while the present master is active, so it can be called after any departure. When
// the result is 0 no message goes out; the next actor to enter or return then takes the role.
void RoomServer::ElectMaster(Room& r) {
  if (r.master != 0 && r.FindActive(r.master)) return;
  uint16_t next = r.NextMaster(r.master);
  if (next == r.master) return;
  r.master = next;
  if (next != 0) {
    Log::Info("room ", RoomLabel(r), ": actor ", next, " is the master");
    BroadcastMsg(r, msg::MasterChanged{next}, 0);
  }
}

void RoomServer::Tick() {
  double now = Now();
  lastTick_ = now;
  for (auto& [version, lobby] : lobbies_) {
    for (auto it = lobby.begin(); it != lobby.end();) {
      Room& r = *it->second;
      // Numbers are gathered first because RemoveActor erases from the actors being walked.
      std::vector<uint16_t> expired;
      for (auto& a : r.actors)
        if (!a.active() && now - a.leftAt >= r.options.playerTtlMs / 1000.0) expired.push_back(a.number);
      for (uint16_t n : expired) {
        Log::Info("room ", RoomLabel(r), ": seat of actor ", n, " expired");
        RemoveActor(r, n);
      }
      // The empty time runs from the last departure, not from the last seat's expiry. With seats
      // kept 60 s and an empty time of 30 s, a room left at 100 s loses its seat at 160 s and goes
      // in the same tick, as 60 s have already passed.
      if (r.ActiveCount() == 0 && r.actors.empty() && r.emptySince >= 0 &&
          now - r.emptySince >= r.options.emptyRoomTtlMs / 1000.0) {
        Log::Info("room ", RoomLabel(r), " removed");
        Forget(r);
        it = lobby.erase(it);
        roomCount_.fetch_sub(1);
      } else {
        ++it;
      }
    }
  }
  // A connection that never said which version it speaks goes. Not while datagrams wait unread
  // in our own socket, though: behind a backlog (a crowd connecting at once) its Hello may be
  // among them, and the fault would be ours. Past twice the time it goes regardless, so a flood
  // of connections that never speak cannot hold their slots for as long as the load lasts.
  const double timeout = config_.helloTimeoutMs / 1000.0;
  int backlog = -1;  // not looked at yet
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session& s = *it->second;
    // Advanced before the kick, which erases the session from the map; only the iterator to the
    // erased entry becomes invalid.
    ++it;
    if (s.greeted || now - s.connectedAt < timeout) continue;
    // The socket is looked at no more than once a tick, and only when some connection is late.
    // With a timeout of 5 s, a silent connection goes at 5 s if nothing waits and at 10 s
    // otherwise.
    if (backlog < 0) backlog = HasUnread() ? 1 : 0;
    if (backlog == 1 && now - s.connectedAt < 2 * timeout) continue;
    Kick(s, DisconnectCause::VersionRefused, "no version given");
  }
}

// ---- properties ----

void RoomServer::Handle(Session& s, msg::SetActorProps& m) {
  // The budget applies to the merged set, not the change alone, so many small updates cannot add
  // up past it. Working on a copy leaves the stored properties untouched when the limit is passed.
  Properties merged = s.props;
  MergeProperties(merged, m.props);
  if (msg::EncodedSize(merged) > Limits::kMaxActorPropertyBytes)
    return Kick(s, DisconnectCause::BadMessage, "participant properties over their budget");
  s.props = std::move(merged);
  if (!s.room) return;
  if (Actor* a = s.room->FindActor(s.actor)) MergeProperties(a->props, m.props);
  // Others get only the changed properties, and the sender gets no echo.
  BroadcastMsg(*s.room, msg::ActorPropsChanged{s.actor, m.props}, s.actor);
}

void RoomServer::Handle(Session& s, msg::SetRoomProps& m) {
  if (!s.room) return Log::Info("connection #", s.id, ": room properties outside a room dropped");
  Properties merged = s.room->props;
  MergeProperties(merged, m.props);
  if (msg::EncodedSize(merged) > Limits::kMaxRoomPropertyBytes)
    return Kick(s, DisconnectCause::BadMessage, "room properties over their budget");
  s.room->props = std::move(merged);
  BroadcastMsg(*s.room, msg::RoomPropsChanged{s.actor, m.props}, s.actor);
}

void RoomServer::Handle(Session& s, msg::SetRoomFlags& m) {
  Room* r = s.room;
  if (!r) return;
  // Anyone may close or unlist the room (the second player closes it when he arrives); only the
  // master opens or lists it again.
  bool isMaster = r->master == s.actor;
  // For anyone but the master a flag can only go from true to false. In a closed, listed room, his
  // request for open and unlisted gives closed and unlisted: he is sent the correction, and the
  // others are told of the unlisting.
  bool open = isMaster ? m.open : r->options.open && m.open;
  bool listed = isMaster ? m.listed : r->options.listed && m.listed;
  if (open != m.open || listed != m.listed) {
    Log::Warn("room ", RoomLabel(*r), ": actor ", s.actor,
              " is not the master: reopening or relisting refused");
    SendMsg(s, msg::RoomFlagsChanged{0, open, listed});  // his copy back to the room's
  }
  if (open == r->options.open && listed == r->options.listed) return;
  r->options.open = open;
  r->options.listed = listed;
  Log::Info("room ", RoomLabel(*r), " is now ", open ? "open" : "closed", " and ",
            listed ? "listed" : "unlisted");
  BroadcastMsg(*r, msg::RoomFlagsChanged{s.actor, open, listed}, s.actor);
  Publish(*r);
}

// ---- relayed traffic: the sender is always the server's own record of who sent it ----

void RoomServer::Handle(Session& s, msg::Rpc& m) {
  Room* r = s.room;
  if (!r) return;
  // Views below kViewsPerActor have no entry in views, so a call to one passes without a lookup.
  // Only views created at run time can be missing.
  if (m.view >= Limits::kViewsPerActor && !r->FindView(m.view))
    return Log::Info("room ", RoomLabel(*r), ": call ", m.method, " for missing view ", m.view, " dropped");
  msg::RpcFrom out{s.actor, m.view, m.method, std::move(m.args)};
  // Every target but One goes to the others in the room, never back to the sender.
  if (m.target != msg::Target::One) return BroadcastMsg(*r, out, s.actor);
  Actor* to = r->FindActive(m.actor);
  if (!to || m.actor == s.actor)
    return Log::Info("room ", RoomLabel(*r), ": call ", m.method, " for absent actor ", m.actor, " dropped");
  SendMsg(*to->session, out);
}

void RoomServer::Handle(Session& s, msg::RaiseEvent& m) {
  if (!s.room) return;
  BroadcastMsg(*s.room, msg::EventFrom{s.actor, m.code, std::move(m.content)}, s.actor, kEvents);
}

void RoomServer::Handle(Session& s, msg::Create& m) {
  Room* r = s.room;
  if (!r) return;
  // Each actor creates views only in his own block of numbers, so two clients cannot pick the same
  // one. If a block were 1000, actor 3 could use 3001 to 3999; 3000 is refused because its
  // remainder is 0.
  bool ownRange = m.view / Limits::kViewsPerActor == s.actor && m.view % Limits::kViewsPerActor != 0;
  if (!ownRange || r->FindView(m.view) || m.resource.empty() || r->views.size() >= Limits::kMaxListed)
    return Log::Warn("room ", RoomLabel(*r), ": creation of view ", m.view, " by actor ", s.actor,
                     " refused");
  msg::ViewInfo v{m.view, s.actor, s.actor, m.resource, m.position, m.rotation};
  r->views.push_back(v);
  BroadcastMsg(*r, msg::Created{v}, s.actor);
}

void RoomServer::Handle(Session& s, msg::Destroy& m) {
  Room* r = s.room;
  if (!r) return;
  msg::ViewInfo* v = r->FindView(m.view);
  if (!v || (r->EffectiveOwner(m.view) != s.actor && r->master != s.actor))
    return Log::Warn("room ", RoomLabel(*r), ": destruction of view ", m.view, " by actor ", s.actor,
                     " refused");
  // The pointer's distance from the start of the vector gives the index to erase. After this v no
  // longer points to the view.
  r->views.erase(r->views.begin() + (v - r->views.data()));
  BroadcastMsg(*r, msg::Destroyed{s.actor, m.view}, s.actor);
}

void RoomServer::Handle(Session& s, msg::Transfer& m) {
  Room* r = s.room;
  if (!r) return;
  msg::ViewInfo* v = m.view >= Limits::kViewsPerActor ? r->FindView(m.view) : nullptr;
  // View 0 fails both tests, so it cannot be transferred.
  bool exists = v || (m.view > 0 && m.view < Limits::kViewsPerActor);
  bool allowed = exists && (r->EffectiveOwner(m.view) == s.actor || r->master == s.actor);
  if (!allowed || (m.owner != 0 && !r->FindActive(m.owner)))
    return Log::Warn("room ", RoomLabel(*r), ": transfer of view ", m.view, " by actor ", s.actor,
                     " refused");
  // A created view keeps its owner in its own entry, any other in sceneOwners, where no entry
  // means no owner. Giving scene view 5 to actor 3 stores 5 -> 3; a later transfer to 0 erases it.
  if (v)
    v->owner = m.owner;
  else if (m.owner == 0)
    r->sceneOwners.erase(m.view);
  else
    r->sceneOwners[m.view] = m.owner;
  BroadcastMsg(*r, msg::OwnerChanged{s.actor, m.view, m.owner}, s.actor);
}

void RoomServer::Handle(Session& s, msg::Stream& m) {
  Room* r = s.room;
  if (!r) return;
  // States still under way from the previous owner when a transfer takes effect end here, so they
  // do not mix with the new owner's.
  if (r->EffectiveOwner(m.view) != s.actor)
    return Log::Debug("stream for view ", m.view, " from a non-owner dropped");
  BroadcastMsg(*r, msg::StreamFrom{s.actor, m.view, std::move(m.values)}, s.actor, kStreams);
}

}  // namespace rooms
