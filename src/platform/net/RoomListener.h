#pragma once
#include <cstdint>
#include <string>

#include "platform/net/Player.h"
#include "platform/net/wire/Transport.h"

namespace eng::net {

class NetworkView;

// The room service's notifications, delivered on the main loop.
class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void OnConnected() {}
  virtual void OnJoinedRoom(int /*playerCount*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnDisconnected(DisconnectCause /*cause*/, const std::string& /*causeName*/) {}
  virtual void OnPlayerEnteredRoom(const Player&) {}
  virtual void OnPlayerLeftRoom(const Player&) {}  // also when his seat is kept
  virtual void OnPlayerReturned(const Player&) {}  // a rejoin within the seat's time
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player&, const Properties& /*changed*/) {}
  virtual void OnEvent(uint8_t /*code*/, const Value& /*content*/, int /*sender*/) {}
  virtual void OnObjectCreated(NetworkView&) {}
};

}  // namespace eng::net
