#include "rooms/ServerConfig.h"

#include "common/ConfigFields.h"

namespace rooms {

bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error) {
  nlohmann::json j;
  if (!svc::ReadConfigObject(text,
                             {"listen", "port", "maxClients", "maxClientsPerAddress", "maxPlayersPerRoom",
                              "defaultPlayerTtlMs", "maxPlayerTtlMs", "maxEmptyRoomTtlMs", "helloTimeoutMs",
                              "messagesPerSecond", "bytesPerSecond", "logLevel"},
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
            svc::GetString(j, "logLevel", c.logLevel, error);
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

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  return svc::ParseServiceCommandLine<CommandLine>(args, &ParseServerConfigJson);
}

const char* UsageText() {
  return "kelvara-rooms: the room service two devices meet in.\n"
         "Usage: kelvara-rooms [--config FILE] [--port N] [--listen ADDR] [--help]\n"
         "  --config FILE  JSON settings (see config/kelvara-rooms.json)\n"
         "  --port N       UDP port (overrides the config; 0 picks a free one)\n"
         "  --listen ADDR  IPv4 address to bind (overrides the config)\n"
         "  --help         this text\n";
}

}  // namespace rooms
