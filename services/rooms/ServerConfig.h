#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rooms {

// kelvara-rooms settings: config/kelvara-rooms.json, then the command line.
struct ServerConfig {
  std::string listen = "127.0.0.1";
  uint16_t port = 7710;
  int maxClients = 4000;  // ENet can address 4095 peers in all
  // Connections from one IP address: a crowd from one machine cannot take every slot. Players
  // behind one NAT share an address, so this is well above a household's devices.
  int maxClientsPerAddress = 32;
  int maxPlayersPerRoom = 16;
  int defaultPlayerTtlMs = 60000;  // seat time for rooms that set none
  int maxPlayerTtlMs = 600000;
  int maxEmptyRoomTtlMs = 600000;
  int helloTimeoutMs = 10000;      // a connection that never says which version it is goes
  double messagesPerSecond = 400;  // per client, with a burst of twice that
  double bytesPerSecond = 256 * 1024;
  std::string logLevel = "info";
  // A test aid: this share (0 to 100) of the unreliable datagrams the server relays, events and
  // state streams, is thrown away on purpose, drawn from a fixed seed so a run repeats. Reliable
  // traffic is never touched. 0 in production.
  double dropUnreliablePercent = 0;
};

// Reads a JSON config. Unknown keys, wrong types and values out of range are errors: the
// server refuses to start rather than run on a typo.
bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error);
bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error);

struct CommandLine {
  ServerConfig config;
  bool help = false;
  std::string error;  // non-empty: bad arguments or config
};
// --config FILE is applied first, then --port N, --listen ADDR and --drop-unreliable PERCENT over it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace rooms
