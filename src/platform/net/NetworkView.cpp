/*
 * Connects an object to the room: it decides who owns the view, routes named calls to handlers and
 * streams its observers' state. SendRpc works out separately whether a call runs here and whether
 * it goes to the room, and local runs go through Dispatch. Without a client or a room, the view
 * counts as its own and nothing is sent.
 */
#include "platform/net/NetworkView.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/RoomClient.h"

namespace eng::net {

namespace {
RoomClient* ClientOf(const NetworkView& v) { return v.gameObject() ? v.engine().Get<RoomClient>() : nullptr; }
}  // namespace

int NetworkView::Owner() const {
  RoomClient* c = ClientOf(*this);
  // Owner 0 means the view belongs to whoever is master, so its owner changes when the master
  // does.
  if (ownerActor != 0 || !c) return ownerActor;
  return c->MasterActor();
}

bool NetworkView::isMine() const {
  RoomClient* c = ClientOf(*this);
  if (!c || !c->InRoom()) return true;
  return Owner() == c->LocalActor();
}

void NetworkView::SendRpc(const std::string& name, RpcTarget target, int actor, Value::Array args) {
  RoomClient* c = ClientOf(*this);
  int self = c && c->InRoom() ? c->LocalActor() : 0;
  // With local actor 3, a One call for actor 3 only runs here and one for actor 5 is only sent;
  // outside a room self is 0, so a One call runs here whatever its actor.
  bool runHere = target == RpcTarget::All || (target == RpcTarget::One && (actor == self || self == 0));
  bool sendOn = c && c->InRoom() && !(target == RpcTarget::One && actor == self);
  Value::Array local;
  // Copied first because args is moved into the send while the local run still needs it.
  if (runHere && sendOn) local = args;
  if (sendOn) c->SendRpc(*this, name, target, actor, std::move(args));
  if (runHere) Dispatch(name, sendOn ? local : args, MessageInfo{self, this});
}

bool NetworkView::Dispatch(const std::string& name, const Value::Array& args, const MessageInfo& info) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    Log::Warn("call ", name, " for view ", viewId, " (", gameObject() ? gameObject()->name : "?",
              ") has no handler: dropped");
    return false;
  }
  // A handler may destroy this view; keep the function alive for the call.
  auto fn = it->second;
  if (!fn(info, args)) {
    Log::Warn("call ", name, " for view ", viewId, " from actor ", info.sender,
              " has the wrong arguments: dropped");
    return false;
  }
  return true;
}

void NetworkView::WriteStream(NetStream& stream, const MessageInfo& info) {
  // The order of observers_ fixes the order of the values, so it must be the same on the reading
  // side.
  for (auto* o : observers_) o->OnSerializeView(stream, info);
}

void NetworkView::ReadStream(NetStream& stream, const MessageInfo& info) {
  for (auto* o : observers_) o->OnSerializeView(stream, info);
}

void NetworkView::Awake() {
  if (auto* c = ClientOf(*this); c && viewId != 0) c->RegisterView(this);
}

void NetworkView::Start() {
  // Catches a view that got its id after Awake; the lookup avoids registering it twice.
  if (auto* c = ClientOf(*this); c && viewId != 0 && c->FindView(viewId) != this) c->RegisterView(this);
}

void NetworkView::OnDestroy() {
  if (auto* c = ClientOf(*this)) c->UnregisterView(this);
}

}  // namespace eng::net
