#include "rooms/ServerConfig.h"

#include <charconv>
#include <optional>

#include "common/ConfigFields.h"

namespace rooms {

bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error) {
  nlohmann::json j;
  if (!svc::ReadConfigObject(text,
                             {"listen", "port", "maxClients", "maxClientsPerAddress", "maxPlayersPerRoom",
                              "defaultPlayerTtlMs", "maxPlayerTtlMs", "maxEmptyRoomTtlMs", "helloTimeoutMs",
                              "messagesPerSecond", "bytesPerSecond", "logLevel", "dropUnreliablePercent"},
                             j, error))
    return false;
  ServerConfig c = out;
  bool ok = svc::GetString(j, "listen", c.listen, error) && svc::GetPort(j, c.port, error) &&
            svc::GetInt(j, "maxClients", 1, 4000, c.maxClients, error) &&
            svc::GetInt(j, "maxClientsPerAddress", 1, 4000, c.maxClientsPerAddress, error) &&
            svc::GetInt(j, "maxPlayersPerRoom", 1, 255, c.maxPlayersPerRoom, error) &&
            svc::GetInt(j, "maxPlayerTtlMs", 0, 86400000, c.maxPlayerTtlMs, error) &&
            svc::GetInt(j, "defaultPlayerTtlMs", 0, 86400000, c.defaultPlayerTtlMs, error) &&
            svc::GetInt(j, "maxEmptyRoomTtlMs", 0, 86400000, c.maxEmptyRoomTtlMs, error) &&
            svc::GetInt(j, "helloTimeoutMs", 100, 600000, c.helloTimeoutMs, error) &&
            svc::GetDouble(j, "messagesPerSecond", 1, 1e6, c.messagesPerSecond, error) &&
            svc::GetDouble(j, "bytesPerSecond", 1024, 1e9, c.bytesPerSecond, error) &&
            svc::GetString(j, "logLevel", c.logLevel, error) &&
            svc::GetDouble(j, "dropUnreliablePercent", 0, 100, c.dropUnreliablePercent, error);
  if (!ok) return false;
  if (c.defaultPlayerTtlMs > c.maxPlayerTtlMs) {
    error = "\"defaultPlayerTtlMs\" is above \"maxPlayerTtlMs\"";
    return false;
  }
  if (!svc::CheckLogLevel(c.logLevel, error)) return false;
  out = c;
  return true;
}

bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error) {
  return svc::LoadConfigFile(path, out, error, &ParseServerConfigJson);
}

namespace {

// A share from 0 to 100, written as a plain decimal number ("10", "2.5").
bool ParsePercent(const std::string& s, double& out) {
  double v = 0;
  const char* end = s.data() + s.size();
  auto [at, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || at != end || !(v >= 0 && v <= 100)) return false;
  out = v;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // The flag only this service has is taken out here; the shared flags go to the shared reader.
  std::vector<std::string> shared;
  std::optional<std::string> drop;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--drop-unreliable") {
      shared.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) {
      CommandLine cl;
      cl.error = "--drop-unreliable needs a value";
      return cl;
    }
    drop = args[++i];
  }
  CommandLine cl = svc::ParseServiceCommandLine<CommandLine>(shared, &ParseServerConfigJson);
  if (cl.help || !cl.error.empty() || !drop) return cl;
  if (!ParsePercent(*drop, cl.config.dropUnreliablePercent))
    cl.error = "--drop-unreliable needs a share from 0 to 100, not \"" + *drop + "\"";
  return cl;
}

const char* UsageText() {
  return "kelvara-rooms: the room service two devices meet in.\n"
         "Usage: kelvara-rooms [--config FILE] [--port N] [--listen ADDR] [--drop-unreliable PERCENT]\n"
         "                     [--help]\n"
         "  --config FILE  JSON settings (see config/kelvara-rooms.json)\n"
         "  --port N       UDP port (overrides the config; 0 picks a free one)\n"
         "  --listen ADDR  IPv4 address to bind (overrides the config)\n"
         "  --drop-unreliable PERCENT\n"
         "                 for tests: throw away this share (0 to 100) of the unreliable\n"
         "                 datagrams relayed, events and streams (reliable traffic never)\n"
         "  --help         this text\n";
}

}  // namespace rooms
