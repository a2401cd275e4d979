#include "rooms/ServerConfig.h"

#include <nlohmann/json.hpp>

#include "common/ServiceCommandLine.h"

namespace rooms {

namespace {

using nlohmann::json;

bool GetInt(const json& j, const char* key, int lo, int hi, int& out, std::string& error) {
  if (!j.contains(key)) return true;
  const json& v = j[key];
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
    error = std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = v.get<int>();
  return true;
}

bool GetDouble(const json& j, const char* key, double lo, double hi, double& out, std::string& error) {
  if (!j.contains(key)) return true;
  const json& v = j[key];
  if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
    error = std::string("\"") + key + "\" must be a number from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = v.get<double>();
  return true;
}

bool GetString(const json& j, const char* key, std::string& out, std::string& error) {
  if (!j.contains(key)) return true;
  if (!j[key].is_string()) {
    error = std::string("\"") + key + "\" must be a string";
    return false;
  }
  out = j[key].get<std::string>();
  return true;
}

}  // namespace

bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  static const char* kKeys[] = {"listen",
                                "port",
                                "maxClients",
                                "maxPlayersPerRoom",
                                "defaultPlayerTtlMs",
                                "maxPlayerTtlMs",
                                "maxEmptyRoomTtlMs",
                                "helloTimeoutMs",
                                "messagesPerSecond",
                                "bytesPerSecond",
                                "logLevel"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : kKeys) known = known || it.key() == k;
    if (!known) {
      error = "unknown setting \"" + it.key() + "\"";
      return false;
    }
  }
  ServerConfig c = out;
  int port = c.port;
  bool ok = GetString(j, "listen", c.listen, error) && GetInt(j, "port", 0, 65535, port, error) &&
            GetInt(j, "maxClients", 1, 4000, c.maxClients, error) &&
            GetInt(j, "maxPlayersPerRoom", 1, 255, c.maxPlayersPerRoom, error) &&
            GetInt(j, "maxPlayerTtlMs", 0, 86400000, c.maxPlayerTtlMs, error) &&
            GetInt(j, "defaultPlayerTtlMs", 0, 86400000, c.defaultPlayerTtlMs, error) &&
            GetInt(j, "maxEmptyRoomTtlMs", 0, 86400000, c.maxEmptyRoomTtlMs, error) &&
            GetInt(j, "helloTimeoutMs", 100, 600000, c.helloTimeoutMs, error) &&
            GetDouble(j, "messagesPerSecond", 1, 1e6, c.messagesPerSecond, error) &&
            GetDouble(j, "bytesPerSecond", 1024, 1e9, c.bytesPerSecond, error) &&
            GetString(j, "logLevel", c.logLevel, error);
  if (!ok) return false;
  if (c.defaultPlayerTtlMs > c.maxPlayerTtlMs) {
    error = "\"defaultPlayerTtlMs\" is above \"maxPlayerTtlMs\"";
    return false;
  }
  if (!svc::IsLogLevel(c.logLevel)) {
    error = "\"logLevel\" must be debug, info, warning or error";
    return false;
  }
  c.port = static_cast<uint16_t>(port);
  out = c;
  return true;
}

bool LoadServerConfig(const std::string& path, ServerConfig& out, std::string& error) {
  return svc::LoadConfigFile(path, out, error, &ParseServerConfigJson);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  const svc::ServiceFlags flags = svc::ReadServiceFlags(args);
  cl.help = flags.help;
  cl.error = flags.error;
  if (cl.help || !cl.error.empty()) return cl;
  if (!svc::ApplyServiceFlags(flags, cl.config, cl.error, &ParseServerConfigJson)) return cl;
  return cl;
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
