#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/NetworkView.h"
#include "platform/net/Player.h"
#include "platform/net/RoomListener.h"
#include "platform/net/ServerClock.h"
#include "platform/net/wire/Messages.h"
#include "platform/net/wire/Transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace eng::net {

using RoomOptions = msg::RoomOptions;

// The game's connection to kelvara-rooms: an engine subsystem that services ENet once per frame,
// so every notification, call and stream arrives on the main loop. It outlives scene loads;
// the objects it created belong to their scene.
class RoomClient : public Subsystem {
 public:
  explicit RoomClient(Engine& engine);
  ~RoomClient() override;

  // ---- connection ----
  // Starts connecting; OnConnected follows once the server has accepted the version.
  bool Connect(const std::string& host, uint16_t port, const std::string& version);
  void Disconnect();
  // Connects again to the last server and takes the last room's seat back with its token.
  bool ReconnectAndRejoin();
  bool IsConnected() const { return state_ == State::Ready; }
  bool IsConnecting() const { return state_ == State::Connecting || state_ == State::Greeting; }
  DisconnectCause disconnectCause() const { return cause_; }
  const std::string& version() const { return version_; }
  double connectTimeoutSeconds = 10;
  float sendRate = 10;  // state stream ticks per second

  // The server's clock in seconds, from pings.
  double ServerTime() const;
  bool HasServerTime() const { return clock_.known(); }

  // ---- rooms ----
  bool JoinRandomRoom();
  bool CreateRoom(const std::string& name, const RoomOptions& options);  // empty name: the server picks
  bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options);
  bool JoinRoom(const std::string& name);
  // Keeping the seat lets a rejoin within the room's seat time restore it.
  bool LeaveRoom(bool becomeInactive = false);
  void SetRoomOpen(bool open);
  void SetRoomListed(bool listed);
  // Closes and unlists the room in one message: the second player's copy of the flags may lag the
  // master's, and two messages would read as a try to list the room again.
  void CloseRoom();

  bool InRoom() const { return inRoom_; }
  const std::string& RoomName() const { return roomName_; }
  const RoomOptions& RoomSettings() const { return options_; }
  int LocalActor() const { return inRoom_ ? actor_ : 0; }
  int MasterActor() const { return inRoom_ ? master_ : 0; }
  bool IsMasterClient() const { return inRoom_ && master_ == actor_; }
  // Active participants by actor number, this device included.
  const std::vector<Player>& Players() const { return players_; }
  const Player* FindPlayer(int actor) const;  // active or with a kept seat
  const Player* LocalPlayer() const { return FindPlayer(actor_); }
  int PlayerCount() const { return static_cast<int>(players_.size()); }
  uint64_t rejoinToken() const { return token_; }

  // ---- properties: merged here at once, then on the others ----
  void SetLocalPlayerProperties(const Properties& change);
  void SetNickName(const std::string& name) { SetLocalPlayerProperties({{kNickNameKey, Value(name)}}); }
  const Properties& LocalPlayerProperties() const { return localProps_; }
  void SetRoomProperties(const Properties& change);
  const Properties& RoomProperties() const { return roomProps_; }

  // ---- events: to the others, unreliable ----
  void RaiseEvent(uint8_t code, const Value& content);

  // ---- objects ----
  // Creates the resource's object here at once and on every other device, now and for those who
  // join later. Null when the resource is unknown or not in a room.
  GameObject* Instantiate(const std::string& resource, Vec3 position, float rotation);
  // By the owner or the master.
  bool Destroy(NetworkView* view);
  bool TransferOwnership(NetworkView* view, int actor);
  NetworkView* FindView(uint32_t viewId) const;

  // ---- listeners: a listener given an owner is dropped when the owner ends ----
  void AddListener(RoomListener* listener, const Lifetime* owner = nullptr);
  void RemoveListener(RoomListener* listener);

  // Used by NetworkView.
  void RegisterView(NetworkView* view);
  void UnregisterView(NetworkView* view);
  void SendRpc(NetworkView& view, const std::string& name, RpcTarget target, int actor, Value::Array args);

  void OnFrameStart() override;
  void OnLateUpdate() override;
  void OnFrameEnd() override;

 private:
  enum class State { Idle, Connecting, Greeting, Ready };
  static constexpr double kPingInterval = 1.0;
  static constexpr int kQuickPings = 4;  // right after connecting, so that the clock settles at once
  // A request the servers send on further than this, or back to one it came from, fails.
  static constexpr int kMaxRedirects = 3;
  struct ListenerEntry {
    RoomListener* listener;
    bool owned;
    std::weak_ptr<char> life;
  };

  double LocalNow() const;
  bool StartConnection();
  void CloseConnection(DisconnectCause cause, bool notify);
  void Service();
  void OnPacket(const uint8_t* data, size_t size);
  template <class M>
  bool Send(const M& m, uint8_t channel = kReliable) {
    return SendBytes(msg::Encode(m), channel);
  }
  bool SendBytes(const std::vector<uint8_t>& bytes, uint8_t channel);
  // A join, create or rejoin: kept until it is answered, to be repeated on the server a redirect
  // names.
  template <class M>
  bool Request(const M& m) {
    pending_ = msg::Encode(m);
    hops_ = 0;
    visited_ = {hostName_ + ":" + std::to_string(port_)};
    loopRefused_ = false;
    return SendBytes(pending_, kReliable);
  }
  void ResetRoom();
  void Notify(const std::function<void(RoomListener&)>& f);
  Player* MutablePlayer(int actor);
  GameObject* Materialise(const msg::ViewInfo& info);
  void SendStreams();

  void On(msg::Welcome&);
  void On(msg::Pong&);
  void On(msg::Joined&);
  void On(msg::JoinFailed&);
  void On(msg::ActorJoined&);
  void On(msg::ActorLeft&);
  void On(msg::ActorReturned&);
  void On(msg::MasterChanged&);
  void On(msg::RoomPropsChanged&);
  void On(msg::ActorPropsChanged&);
  void On(msg::RoomFlagsChanged&);
  void On(msg::RpcFrom&);
  void On(msg::EventFrom&);
  void On(msg::Created&);
  void On(msg::Destroyed&);
  void On(msg::OwnerChanged&);
  void On(msg::StreamFrom&);
  void On(msg::Redirect&);

  Engine& engine_;
  std::chrono::steady_clock::time_point start_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  State state_ = State::Idle;
  DisconnectCause cause_ = DisconnectCause::None;
  std::string hostName_, version_;
  uint16_t port_ = 0;
  double connectStarted_ = 0;
  double lastPing_ = -1;
  int quickPings_ = 0;
  ServerClock clock_;
  bool rejoinOnConnect_ = false;
  std::vector<uint8_t> pending_;      // the request not answered yet, encoded
  int hops_ = 0;                      // redirects it has followed
  std::vector<std::string> visited_;  // the servers it went through
  bool redirecting_ = false;          // connecting to where a redirect sent it
  bool loopRefused_ = false;          // a redirect not followed: the refusal after it says why

  bool inRoom_ = false;
  std::string roomName_, lastRoom_;
  int actor_ = 0, master_ = 0;
  uint64_t token_ = 0;
  RoomOptions options_;
  Properties roomProps_, localProps_;
  std::vector<Player> players_;   // active
  std::vector<Player> inactive_;  // seats kept
  uint32_t nextViewSerial_ = 1;
  std::map<uint32_t, Ref<NetworkView>> views_;
  double lastStreamSend_ = -1;

  std::vector<ListenerEntry> listeners_;
};

}  // namespace eng::net
