#pragma once
#include <cstdint>
#include <string>

#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/net/RoomListener.h"

namespace eng {
class Text;
namespace net {
class RoomClient;
}  // namespace net
}  // namespace eng

namespace kel {

class CarromGameManager;

// Brings two players into one room of kelvara-rooms and hands them to the online match controller:
// connects under the version string, publishes the player's properties, joins a random room,
// creates a private one or joins one by its code, shows the private code, starts the match when
// the second player is there, and shows a panel for every failure. Lives in "CarromOnline".
class MatchmakingManager : public eng::Component, public eng::net::RoomListener {
 public:
  static MatchmakingManager* Instance;
  // Private rooms outlive an empty moment (the creator's phone switching networks) by this long.
  static constexpr uint32_t kPrivateRoomEmptyTtlMs = 120000;

  std::string gameVersion = "carrom_v1";
  uint8_t maxPlayersPerRoom = 2;
  int roomId = -1;  // the private room this device created
  bool connecToGameServer = true;
  // The room client logs through the game's log and has no level of its own: kept for the scene.
  eng::LogLevel loglevel = eng::LogLevel::Info;
  eng::Ref<CarromGameManager> gamemanager;

  // Scene references.
  eng::Ref<eng::Text> searchingText;
  eng::Ref<eng::GameObject> playerSearchingAnim;
  eng::Ref<eng::GameObject> shareRoomIdPanel;
  eng::Ref<eng::Text> matchcode;
  eng::Ref<eng::GameObject> playOffline;
  eng::Ref<eng::GameObject> roomJoinFailedPanel;
  eng::Ref<eng::GameObject> disconnectedPanel;
  eng::Ref<eng::Text> errorText;
  eng::Ref<eng::GameObject> disconnect;

  void Start() override;
  void OnDestroy() override;

  void Connect();
  void CreateRoom();  // room selection, by the game mode
  void SetPlayerProperties();
  void Reconnect();

  // The other buttons of the searching screen and its dialogs (the fallback, the shares, the ways
  // back to the menu) call the match controller.

  // The room server in use ("HOST:PORT"; empty before the first connection) and how many of the
  // deployment's have failed in turn on the way to it.
  std::string roomsServer() const;
  size_t roomsServerFailures() const { return roomsChoice_.failures(); }

  // RoomListener.
  void OnConnected() override;
  void OnJoinedRoom(int playerCount) override;
  void OnJoinRandomFailed(int code, const std::string& message) override;
  void OnCreateRoomFailed(int code, const std::string& message) override;
  void OnJoinRoomFailed(int code, const std::string& message) override;
  void OnDisconnected(eng::net::DisconnectCause cause, const std::string& causeName) override;
  void OnPlayerEnteredRoom(const eng::net::Player& newPlayer) override;
  void OnPlayerLeftRoom(const eng::net::Player& other) override;

 private:
  eng::net::RoomClient* client() const;
  CarromGameManager* manager() const;
  int mode() const;
  void StopSearching();
  void ShowDisconnected(const std::string& cause);
  void ShowPlayOfflineLater();
  void ConnectToRoomsServer(eng::net::RoomClient& net);

  bool opponentTold_ = false;  // OpponentJoined or StartGame ran: a rejoin does not run it again
  // Reconnect asked for the last room's seat back: the connection's coming up selects no room of
  // its own, which would be refused as the rejoin lands (and read as a failed join).
  bool rejoining_ = false;
  // The deployment's room servers, drawn from as the scene first connects.
  std::vector<eng::RoomsServer> roomsServers_;
  eng::ServerChoice roomsChoice_;
};

}  // namespace kel
