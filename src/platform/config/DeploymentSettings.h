#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class Random;

// One room server: a host name or IPv4 address and its UDP port.
struct RoomsServer {
  std::string host;
  uint16_t port = 0;
  std::string ToString() const { return host + ":" + std::to_string(port); }
  bool operator==(const RoomsServer&) const = default;
};

// "HOST:PORT" as a room server; false when the text is not one (no host, a port outside 1 to
// 65535, spaces, or more than one colon).
bool ParseRoomsServer(const std::string& text, RoomsServer& out);

// The settings whose values belong to the deployment: one JSON file
// shipped with the game (config/kelvara.json), overridable with --config FILE, read at start.
// A default-constructed object holds the working defaults, which equal the shipped file. This module
// is the only place in code where these values (the backend keys among them) may appear.
// Some names (SHARE_URL, packagname, ...) keep the spelling the rest of the game uses.
struct DeploymentSettings {
  DeploymentSettings();  // the working defaults

  // The application's version string; must read as a decimal number (the menu's version check).
  std::string version;
  double MarketAndroidVersion;     // the lowest version that may still run
  std::string forceUpdateMessage;  // shown on the forced-update panel

  std::string SHARE_URL;        // the game's web page that shares point to
  std::string sharePictureUrl;  // the picture on it used by link shares

  std::string roomsHost;  // the room service
  int roomsPort;          // UDP
  // The version string under which the game meets other clients in the room service; empty keeps
  // the game's own ("carrom_v1"). Clients of different strings never meet.
  std::string roomsVersion;
  // Several equal room servers, "HOST:PORT" each; when listed they replace roomsHost:roomsPort.
  std::vector<std::string> roomsServers;

  std::string backendEndpoint;
  // Several equal backends, http(s) addresses; when listed they replace backendEndpoint.
  std::vector<std::string> backendEndpoints;
  std::string backendPublicKey;   // 32 lowercase hex digits
  std::string backendPrivateKey;  // 32 lowercase hex digits; never logged

  std::string socialEndpoint;

  std::string Android_Rewarded_ID;  // the advertising unit identifier of the rewarded video

  std::string packagname;              // the application's identifier in the platform's store
  std::string storeDetailsLink;        // the store's details link; "{package}" stands for the identifier
  std::vector<std::string> moreGames;  // store identifiers of the maker's other games

  std::string likeUsUrl;         // the maker's page on a social network
  std::string followUsUrl;       // the maker's feed on a second social network
  std::string privacyPolicyUrl;  // the privacy policy page

  // version read as a decimal number (0 when it isn't one; a loaded file is checked).
  double AppVersionNumber() const;
  // storeDetailsLink with {package} replaced: the store page of that application.
  std::string StoreLinkFor(const std::string& package) const;
  // The store page of this application.
  std::string StoreLink() const { return StoreLinkFor(packagname); }

  // The room servers the game may use: roomsServers when listed, else roomsHost:roomsPort alone.
  // A loaded file's entries are checked; one that is not HOST:PORT is left out here.
  std::vector<RoomsServer> RoomsServerList() const;
  // The backends: backendEndpoints when listed, else backendEndpoint (none when that is empty).
  std::vector<std::string> BackendEndpointList() const;

  bool operator==(const DeploymentSettings&) const = default;
};

// Which of several equal servers to use: a random one first (drawn from the game's random, so a
// seeded run replays), then the next round the list after each failure. One server or none draws
// nothing, so a deployment of one machine leaves the game's random as it was.
class ServerChoice {
 public:
  ServerChoice() = default;
  ServerChoice(size_t count, Random& random);

  size_t index() const { return index_; }  // the server to use now
  // The one in use failed: moves to the next. False once every server has failed in turn.
  bool Failed();
  size_t failures() const { return failures_; }
  // A new round from the server in use (after a connection, or when asked to try again).
  void NewRound() { failures_ = 0; }

 private:
  size_t count_ = 0, index_ = 0, failures_ = 0;
};

struct DeploymentLoadResult {
  bool ok = false;
  DeploymentSettings settings;        // the loaded settings; the defaults when !ok
  std::string error;                  // names the file and the line/column or the key
  std::vector<std::string> warnings;  // unknown keys (also logged)
};

// Reads the file. A missing file gives the defaults (ok). Keys the file leaves out keep their
// defaults; unknown keys are warned about and ignored; malformed JSON or a value of the wrong
// type is an error.
DeploymentLoadResult LoadDeploymentSettings(const std::string& path);

// The shipped file: <source dir>/config/kelvara.json.
std::string DefaultDeploymentSettingsPath();

// The settings in force (the defaults until something is installed).
const DeploymentSettings& Deployment();
void InstallDeploymentSettings(const DeploymentSettings& settings);

// The settings as the JSON text of the file (2-space indent, keys in file order, trailing newline).
// It carries the private key: never log it.
std::string DeploymentSettingsToJson(const DeploymentSettings& settings);
// The same settings on one line for the log, with the private key masked.
std::string DeploymentSettingsForLog(const DeploymentSettings& settings);

}  // namespace eng
