#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/NetStream.h"
#include "platform/net/ValueConvert.h"
#include "platform/net/wire/Messages.h"

namespace eng::net {

class NetworkView;
using RpcTarget = msg::Target;

// Who sent what is being handled: the server stamps the sender, a client cannot claim another.
struct MessageInfo {
  int sender = 0;  // actor number; 0 when not in a room
  NetworkView* view = nullptr;
};

// Told when an object created over the network comes into being on this device.
class NetworkCreatedHandler {
 public:
  virtual ~NetworkCreatedHandler() = default;
  virtual void OnNetworkCreated(const MessageInfo& info) = 0;
};

// The network identity of an object: its view id, its owner, the remote calls it answers by
// operation name and the components whose state it streams.
class NetworkView : public Component {
 public:
  // Scene views take a fixed id from 1 to 65535 in the scene data; created objects get theirs
  // from the client (their creator's actor number times 65536 plus a serial).
  uint32_t viewId = 0;
  int ownerActor = 0;  // 0: whoever is the room's master
  int creatorActor = 0;
  std::string resource;  // for created objects

  // The owner as an actor number (the master for 0).
  int Owner() const;
  // This device owns the view (always true outside a room).
  bool isMine() const;

  // Registers a remote call with typed arguments, e.g.
  //   view->RegisterRpc<int, Vec3>("MoveStrikerIn", [](const MessageInfo& m, int a, Vec3 t) {...});
  // A call whose arguments do not match is dropped and logged.
  template <class... A>
  void RegisterRpc(const std::string& name,
                   std::type_identity_t<std::function<void(const MessageInfo&, A...)>> fn) {
    handlers_[name] = [fn = std::move(fn)](const MessageInfo& info, const Value::Array& args) {
      return Apply<std::decay_t<A>...>(fn, info, args, std::index_sequence_for<A...>{});
    };
  }
  bool HasRpc(const std::string& name) const { return handlers_.count(name) != 0; }

  // To all (runs here at once, then on the others), to the others, or to one participant (runs
  // here at once if that is this device).
  template <class... A>
  void Rpc(const std::string& name, RpcTarget target, const A&... args) {
    SendRpc(name, target, 0, {ToValue(args)...});
  }
  template <class... A>
  void RpcTo(int actor, const std::string& name, const A&... args) {
    SendRpc(name, RpcTarget::One, actor, {ToValue(args)...});
  }
  void SendRpc(const std::string& name, RpcTarget target, int actor, Value::Array args);

  // Components whose state streams at the client's send rate while this device owns the view.
  void Observe(StreamObserver* observer) { observers_.push_back(observer); }
  const std::vector<StreamObserver*>& observers() const { return observers_; }

  // Runs a received or local call; false (logged) when unknown or mistyped.
  bool Dispatch(const std::string& name, const Value::Array& args, const MessageInfo& info);
  void WriteStream(NetStream& stream, const MessageInfo& info);
  void ReadStream(NetStream& stream, const MessageInfo& info);

  void Awake() override;
  void Start() override;  // registers a view whose id was set after Awake
  void OnDestroy() override;

 private:
  template <class... A, class F, size_t... I>
  static bool Apply(const F& fn, const MessageInfo& info, const Value::Array& args,
                    std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) return false;
    std::tuple<A...> vals;
    if (!(ValueAs<A>::Read(args[I], std::get<I>(vals)) && ...)) return false;
    fn(info, std::get<I>(vals)...);
    return true;
  }

  std::map<std::string, std::function<bool(const MessageInfo&, const Value::Array&)>> handlers_;
  std::vector<StreamObserver*> observers_;
};

}  // namespace eng::net
