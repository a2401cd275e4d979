#include "match/MatchmakingManager.h"

#include <string>
#include <utility>

#include "match/CarromGameManager.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/net/RoomClient.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"
#include "profile/FacebookLogin.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/LevelManager.h"

namespace kel {

MatchmakingManager* MatchmakingManager::Instance = nullptr;

namespace {

using eng::Log;
using eng::net::RoomOptions;

// How long "opponent left" stays up after the match has ended on it: the curtain has closed by then.
constexpr float kOpponentLeftNoticeAfterEnd = 1.5f;

void Show(const eng::Ref<eng::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

void SetText(const eng::Ref<eng::Text>& t, const std::string& s) {
  if (t) t->text = s;
}

}  // namespace

eng::net::RoomClient* MatchmakingManager::client() const { return engine().Get<eng::net::RoomClient>(); }

CarromGameManager* MatchmakingManager::manager() const {
  if (gamemanager) return gamemanager.get();
  return CarromGameManager::Instance;
}

int MatchmakingManager::mode() const {
  const LevelManager* level = LevelManager::getInstance();
  return level ? level->gameMode : MULTIPLAYER;
}

// ---- scene start ----

void MatchmakingManager::Start() {
  Instance = this;
  if (!gamemanager) {
    gamemanager.reset(CarromGameManager::Instance ? CarromGameManager::Instance
                                                  : engine().FindObjectOfType<CarromGameManager>(true));
  }
  AudioManager::Play(AudioManager::PLAY_TICK);

  eng::net::RoomClient* net = client();
  if (!net) {
    Log::Error("room service: this build has no room client");
    ShowDisconnected("NoRoomClient");
    return;
  }
  // The transport settings (3 quick resends, a sent-count allowance of 7, a 60000 ms disconnect
  // timeout) are the room client's own for every connection; it has no log level of its own.
  net->AddListener(this, this);
  // A room kept from an earlier visit to this scene (back to the menu after a match) holds this
  // device's seat: a new search needs to be out of it.
  if (net->InRoom()) net->LeaveRoom();
  Connect();
}

void MatchmakingManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
  eng::net::RoomClient* net = client();
  if (!net) return;
  net->RemoveListener(this);
  // The room ends with the scene (also when the player switched to the same-device match).
  if (net->InRoom()) net->LeaveRoom();
}

// ---- connecting ----

void MatchmakingManager::Connect() {
  if (const LevelManager* level = LevelManager::getInstance()) gameVersion = level->serviceVersion;
  // A deployment may keep its players apart from every other one under a version of its own.
  if (!eng::Deployment().roomsVersion.empty()) gameVersion = eng::Deployment().roomsVersion;

  eng::net::RoomClient* net = client();
  if (!net) return;
  if (net->IsConnected()) {
    Log::Info("Joining Room... ", gameVersion);
    CreateRoom();
  } else {
    Log::Info("Connecting... ", gameVersion);
    // A connection already under way (the scene entered again quickly) reports in as well.
    if (!net->IsConnecting()) {
      roomsChoice_.NewRound();
      ConnectToRoomsServer(*net);
    }
  }
  if (mode() == CREATE_ROOM) SetText(searchingText, "Creating Room...");
}

// One of the deployment's room servers, drawn at random as the scene first connects; the next one
// after each that cannot be reached, once round the list.
void MatchmakingManager::ConnectToRoomsServer(eng::net::RoomClient& net) {
  if (roomsServers_.empty()) {
    roomsServers_ = eng::Deployment().RoomsServerList();
    roomsChoice_ = eng::ServerChoice(roomsServers_.size(), engine().random());
  }
  if (roomsServers_.empty()) return ShowDisconnected("CannotConnect");
  const eng::RoomsServer& server = roomsServers_[roomsChoice_.index()];
  if (net.Connect(server.host, server.port, gameVersion)) return;
  Log::Error("room service: cannot connect to ", server.ToString());
  if (roomsChoice_.Failed()) return ConnectToRoomsServer(net);
  ShowDisconnected("CannotConnect");
}

std::string MatchmakingManager::roomsServer() const {
  return roomsServers_.empty() ? std::string() : roomsServers_[roomsChoice_.index()].ToString();
}

void MatchmakingManager::OnConnected() {
  if (connecToGameServer && !rejoining_) CreateRoom();
}

void MatchmakingManager::Reconnect() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(disconnectedPanel, false);
  Show(playerSearchingAnim, true);
  AudioManager::Play(AudioManager::PLAY_TICK);
  eng::net::RoomClient* net = client();
  if (!net) return ShowDisconnected("NoRoomClient");
  // Without a room to go back to (the service was never reached) it is a first connection again.
  rejoining_ = net->ReconnectAndRejoin();
  if (!rejoining_) Connect();
}

// ---- room selection ----

void MatchmakingManager::SetPlayerProperties() {
  eng::net::RoomClient* net = client();
  if (!net) return;
  const int avatar = eng::Prefs::GetInt(keys::AVATAR, 0);
  const eng::SocialPackage& social = eng::SocialPackage::Get();
  const std::string pic = social.IsLoggedIn() && avatar == FacebookLogin::FACEBOOK_PROFILE_AVATAR
                              ? social.UserId()
                              : "Empty:" + std::to_string(avatar);
  net->SetLocalPlayerProperties(
      {{eng::net::kNickNameKey, eng::net::Value(eng::Prefs::GetStringOr(keys::NAME, ""))},
       {"pic", eng::net::Value(pic)},
       {"striker", eng::net::Value(int32_t(eng::Prefs::GetInt(keys::STRIKER, 0)))}});
}

void MatchmakingManager::CreateRoom() {
  eng::net::RoomClient* net = client();
  if (!net) return;
  SetPlayerProperties();
  switch (mode()) {
    case MULTIPLAYER:
      // Stake and city play no part: any two searching players meet.
      if (!net->JoinRandomRoom()) Log::Error("room service: the random join could not be sent");
      break;
    case CREATE_ROOM: {
      SetText(searchingText, "Creating Room...");
      if (roomId == -1) {
        roomId = engine().random().Range(1000, 10000);
        Log::Info("Creatin Room ", roomId);
        RoomOptions options;
        options.maxPlayers = maxPlayersPerRoom;
        options.listed = false;
        options.open = true;
        options.emptyRoomTtlMs = kPrivateRoomEmptyTtlMs;
        if (!net->JoinOrCreateRoom(std::to_string(roomId), options))
          Log::Error("room service: the room could not be asked for");
      } else {
        Log::Info("Rejoining");
        if (!net->JoinRoom(std::to_string(roomId))) OnJoinRoomFailed(0, "the join could not be sent");
      }
      break;
    }
    case JOIN_ROOM: {
      const LevelManager* level = LevelManager::getInstance();
      const std::string code = level ? level->roomName : std::string();
      // A code the room service could never hold (too long, say) fails here, not silently.
      if (!net->JoinRoom(code)) OnJoinRoomFailed(0, "the room code \"" + code + "\" cannot be sent");
      break;
    }
    default:
      break;
  }
}

// ---- failures ----

void MatchmakingManager::OnJoinRandomFailed(int code, const std::string& message) {
  Log::Info("No random room available (", code, ": ", message, "): creating a new room");
  eng::net::RoomClient* net = client();
  if (!net) return;
  RoomOptions options;
  options.maxPlayers = maxPlayersPerRoom;
  options.listed = true;
  options.open = true;
  if (!net->CreateRoom("", options)) Log::Error("room service: the new room could not be asked for");
}

void MatchmakingManager::OnCreateRoomFailed(int code, const std::string& message) {
  Log::Warn("Creating a room failed (", code, ": ", message, "): selecting a room again");
  CreateRoom();
}

void MatchmakingManager::OnJoinRoomFailed(int code, const std::string& message) {
  Log::Warn("Joining the room failed (", code, ": ", message, ")");
  if (rejoining_) {
    // The seat is gone: select a room as a first connection does.
    rejoining_ = false;
    return CreateRoom();
  }
  const int m = mode();
  if (m != JOIN_ROOM && m != CREATE_ROOM) return;
  StopSearching();
  Show(roomJoinFailedPanel, true);
}

void MatchmakingManager::OnDisconnected(eng::net::DisconnectCause cause, const std::string& causeName) {
  using eng::net::DisconnectCause;
  const bool wasRejoining = std::exchange(rejoining_, false);
  // A server that never answered or is full: the next of the deployment's (a rejoin needs its own).
  eng::net::RoomClient* net = client();
  if (net && !wasRejoining &&
      (cause == DisconnectCause::ServerTimeout || cause == DisconnectCause::ServerFull) &&
      !roomsServers_.empty()) {
    const std::string failed = roomsServer();
    if (roomsChoice_.Failed()) {
      Log::Warn("room service: ", failed, " failed (", causeName, "); trying ", roomsServer());
      return ConnectToRoomsServer(*net);
    }
  }
  Log::Warn("Disconnected from the room service: ", causeName);
  ShowDisconnected(causeName);
}

void MatchmakingManager::StopSearching() {
  Show(playerSearchingAnim, false);
  AudioManager::Stop(AudioManager::PLAY_TICK);
}

void MatchmakingManager::ShowDisconnected(const std::string& cause) {
  StopSearching();
  SetText(errorText, cause);
  Show(disconnectedPanel, true);
}

// ---- in a room ----

void MatchmakingManager::OnJoinedRoom(int playerCount) {
  eng::net::RoomClient* net = client();
  if (!net) return;
  Show(disconnectedPanel, false);  // a rejoin after Reconnect
  rejoining_ = false;
  if (playerCount <= 1) {
    Log::Info("Joined: ", net->LocalActor());
    if (mode() == CREATE_ROOM && net->IsMasterClient()) {
      SetText(matchcode, net->RoomName());
      Show(shareRoomIdPanel, true);
    }
  } else if (!opponentTold_) {
    opponentTold_ = true;
    net->CloseRoom();
    Show(shareRoomIdPanel, false);
    StopSearching();
    AudioManager::Play(AudioManager::PLAY_PLAYER_JOINED);
    Log::Info("Joined as the second player: ", net->LocalActor());
    if (CarromGameManager* gm = manager()) gm->OpponentJoined();
  }
  ShowPlayOfflineLater();
}

void MatchmakingManager::ShowPlayOfflineLater() {
  const LevelManager* level = LevelManager::getInstance();
  const float delay = level ? level->showOfflineMatchButton : 1.f;
  eng::Ref<eng::GameObject> button = playOffline;
  Invoke("ShowPlayOffline", delay, [button] { Show(button, true); });
}

void MatchmakingManager::OnPlayerEnteredRoom(const eng::net::Player& newPlayer) {
  eng::net::RoomClient* net = client();
  if (!net || opponentTold_) return;
  opponentTold_ = true;
  Show(shareRoomIdPanel, false);
  StopSearching();
  AudioManager::Play(AudioManager::PLAY_PLAYER_JOINED);
  net->CloseRoom();
  Log::Info("Opponent joined: ", newPlayer.actorNumber);
  if (CarromGameManager* gm = manager()) gm->StartGame(newPlayer);
}

void MatchmakingManager::OnPlayerLeftRoom(const eng::net::Player& other) {
  CarromGameManager* gm = manager();
  if (gm && gm->isGameOver) return;
  eng::net::RoomClient* net = client();
  const int own = net ? net->LocalActor() : 0;
  Log::Info("Opponent left: ", other.actorNumber);
  AudioManager::Play(AudioManager::PLAYER_LEFT);
  Show(disconnect, true);
  Invoke("OpponentLeft", 1.f, [this, own] {
    if (CarromGameManager* m = manager()) m->GameOver(own);
    // The notice has been read: it goes once the result is up, where it would cover the title.
    eng::Ref<eng::GameObject> notice = disconnect;
    Invoke("HideOpponentLeft", kOpponentLeftNoticeAfterEnd, [notice] { Show(notice, false); });
  });
}

}  // namespace kel
