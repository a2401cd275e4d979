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

  // Several server threads, each one ENet host on its own port (port, port+1, ...; with port 0
  // each a free one) taking its share of maxClients.
  int threads = 1;
  // The room directory the servers share: empty, the one of this process; "HOST:PORT", Redis.
  std::string redis;
  // The host clients reach these servers at, given to those sent here from another server;
  // empty: the listen address.
  std::string advertise;
  int directoryRenewMs = 2000;  // a server reports and renews its rooms this often
  int directoryTtlMs = 6000;    // and drops out of the directory this long after it stops
  int redisTimeoutMs = 250;     // one directory call's bound

  // What each server thread takes.
  int clientsPerThread() const { return (maxClients + threads - 1) / threads; }
  std::string advertisedHost() const { return advertise.empty() ? listen : advertise; }
};

// Reads a JSON config. Unknown keys, wrong types and values out of range are errors: the
// server refuses to start rather than run on a typo.
bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error);
bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error);
// The settings that depend on each other: threads against maxClients and the ports, the Redis
// address, the advertised host, the directory's timings, the seat times. The command line runs
// it once, over the file and the flags together.
bool CheckServerConfig(const ServerConfig& c, std::string& error);

struct CommandLine {
  ServerConfig config;
  bool help = false;
  std::string error;  // non-empty: bad arguments or config
};
// --config FILE is applied first, then --port N, --listen ADDR, --threads N, --redis HOST:PORT,
// --advertise HOST and --drop-unreliable PERCENT over it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace rooms
