/*
 * Builds the room service's settings from defaults, a JSON file and command-line flags, and
 * rejects combinations that do not fit together. Reading and checking are split:
 * ReadServerConfigJson judges each field alone, CheckServerConfig judges them as a set.
 * ParseServerConfigJson does both for a file on its own, while ParseCommandLine reads the file,
 * lays the flags over it and checks once at the end. Failures come back as text, in error or in
 * CommandLine::error.
 */
#include "rooms/ServerConfig.h"

#include <charconv>
#include <optional>

#include "common/ConfigFields.h"
#include "common/Redis.h"

namespace rooms {

namespace {

// The file's fields, each read and range-checked on its own; how they fit together is
// CheckServerConfig's, once the command line has been applied over them.
bool ReadServerConfigJson(const std::string& text, ServerConfig& out, std::string& error) {
  nlohmann::json j;
  if (!svc::ReadConfigObject(
          text,
          {"listen", "port", "maxClients", "maxClientsPerAddress", "maxPlayersPerRoom", "defaultPlayerTtlMs",
           "maxPlayerTtlMs", "maxEmptyRoomTtlMs", "helloTimeoutMs", "messagesPerSecond", "bytesPerSecond",
           "logLevel", "dropUnreliablePercent", "threads", "redis", "advertise", "directoryRenewMs",
           "directoryTtlMs", "redisTimeoutMs"},
          j, error))
    return false;
  // Fields are read into a copy, so a bad one halfway leaves the caller's config as it was.
  ServerConfig c = out;
  // The && chain stops at the first field that fails, so error describes that one. The bound 64 *
  // 4000 is the most that 64 threads at 4000 clients each can carry; whether the configured
  // threads suffice is left to CheckServerConfig.
  bool ok = svc::GetString(j, "listen", c.listen, error) && svc::GetPort(j, c.port, error) &&
            svc::GetInt(j, "maxClients", 1, 64 * 4000, c.maxClients, error) &&
            svc::GetInt(j, "maxClientsPerAddress", 1, 4000, c.maxClientsPerAddress, error) &&
            svc::GetInt(j, "maxPlayersPerRoom", 1, 255, c.maxPlayersPerRoom, error) &&
            svc::GetInt(j, "maxPlayerTtlMs", 0, 86400000, c.maxPlayerTtlMs, error) &&
            svc::GetInt(j, "defaultPlayerTtlMs", 0, 86400000, c.defaultPlayerTtlMs, error) &&
            svc::GetInt(j, "maxEmptyRoomTtlMs", 0, 86400000, c.maxEmptyRoomTtlMs, error) &&
            svc::GetInt(j, "helloTimeoutMs", 100, 600000, c.helloTimeoutMs, error) &&
            svc::GetDouble(j, "messagesPerSecond", 1, 1e6, c.messagesPerSecond, error) &&
            svc::GetDouble(j, "bytesPerSecond", 1024, 1e9, c.bytesPerSecond, error) &&
            svc::GetString(j, "logLevel", c.logLevel, error) &&
            svc::GetDouble(j, "dropUnreliablePercent", 0, 100, c.dropUnreliablePercent, error) &&
            svc::GetInt(j, "threads", 1, 64, c.threads, error) &&
            svc::GetString(j, "redis", c.redis, error) &&
            svc::GetString(j, "advertise", c.advertise, error) &&
            svc::GetInt(j, "directoryRenewMs", 50, 600000, c.directoryRenewMs, error) &&
            svc::GetInt(j, "directoryTtlMs", 100, 3600000, c.directoryTtlMs, error) &&
            svc::GetInt(j, "redisTimeoutMs", 10, 60000, c.redisTimeoutMs, error);
  if (!ok) return false;
  out = c;
  return true;
}

}  // namespace

bool ParseServerConfigJson(const std::string& text, ServerConfig& out, std::string& error) {
  ServerConfig c = out;
  if (!ReadServerConfigJson(text, c, error) || !CheckServerConfig(c, error)) return false;
  out = c;
  return true;
}

bool CheckServerConfig(const ServerConfig& c, std::string& error) {
  if (c.defaultPlayerTtlMs > c.maxPlayerTtlMs) {
    error = "\"defaultPlayerTtlMs\" is above \"maxPlayerTtlMs\"";
    return false;
  }
  if (!svc::CheckLogLevel(c.logLevel, error)) return false;
  // Must come before the next check, because clientsPerThread divides by threads.
  if (c.threads < 1 || c.threads > 64) {
    error = "\"threads\" must be from 1 to 64";
    return false;
  }
  // The share is rounded up: 8001 clients on 2 threads make (8001 + 1) / 2 = 4001 each and are
  // refused, while 8000 make 4000 and pass.
  if (c.clientsPerThread() > 4000) {
    error = "\"maxClients\" is over 4000 for each of the " + std::to_string(c.threads) +
            " server threads (an ENet host addresses 4095 peers)";
    return false;
  }
  // The last server uses port + threads - 1: from 65534, two threads end at 65535 and fit, three
  // do not. The sum is done in int, so it does not wrap at 16 bits. Port 0 has no run of ports to
  // check.
  if (c.port != 0 && c.port + c.threads - 1 > 65535) {
    error = "the ports of " + std::to_string(c.threads) + " server threads from " + std::to_string(c.port) +
            " go past 65535";
    return false;
  }
  if (!c.redis.empty() && !svc::RedisAddress::Parse(c.redis)) {
    error = "\"redis\" needs HOST:PORT, not \"" + c.redis + "\"";
    return false;
  }
  // Printable ASCII without spaces or colons passes, so neither HOST:PORT nor an IPv6 literal is
  // accepted. An empty value passes too, since advertisedHost then gives the listen address.
  for (char ch : c.advertise)
    if (ch <= ' ' || ch > '~' || ch == ':') {
      error = "\"advertise\" needs a host name or address, not \"" + c.advertise + "\"";
      return false;
    }
  // With a lifetime no longer than the renewal interval, a live server's entries could expire
  // before it renews them.
  if (c.directoryTtlMs <= c.directoryRenewMs) {
    error = "\"directoryTtlMs\" must be longer than \"directoryRenewMs\"";
    return false;
  }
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
  // The whole string must be consumed, so "10%" fails at the percent sign. The range test is a
  // negated one so that NaN, which from_chars can read from "nan", is refused as well.
  if (s.empty() || ec != std::errc() || at != end || !(v >= 0 && v <= 100)) return false;
  out = v;
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // The flags only this service has are taken out here; the shared flags go to the shared reader.
  std::vector<std::string> shared;
  // Optionals tell a flag that was not given from one given an empty value; only the former leaves
  // the file's setting in place.
  std::optional<std::string> drop, threads, redis, advertise;
  for (size_t i = 0; i < args.size(); ++i) {
    std::optional<std::string>* into = args[i] == "--drop-unreliable" ? &drop
                                       : args[i] == "--threads"       ? &threads
                                       : args[i] == "--redis"         ? &redis
                                       : args[i] == "--advertise"     ? &advertise
                                                                      : nullptr;
    if (!into) {
      shared.push_back(args[i]);
      continue;
    }
    // Only a flag in last place lacks a value. Otherwise the next argument is taken as it stands,
    // and the index moves past it so that it is not read as a flag itself. A flag given twice
    // keeps its last value.
    if (i + 1 >= args.size()) {
      CommandLine cl;
      cl.error = args[i] + " needs a value";
      return cl;
    }
    *into = args[++i];
  }
  // The file is read without the checks across settings: a --threads here may be what makes its
  // maxClients fit. Everything is checked together once the flags are in.
  CommandLine cl = svc::ParseServiceCommandLine<CommandLine>(shared, &ReadServerConfigJson);
  // Returns before the service's own flags are applied, so the config is not complete when help or
  // error is set.
  if (cl.help || !cl.error.empty()) return cl;
  ServerConfig& c = cl.config;
  if (drop && !ParsePercent(*drop, c.dropUnreliablePercent)) {
    cl.error = "--drop-unreliable needs a share from 0 to 100, not \"" + *drop + "\"";
    return cl;
  }
  if (threads) {
    uint16_t n = 0;
    // The port reader serves here as a number reader into 16 bits; the range from 1 to 64 is this
    // flag's own.
    if (!svc::ParsePort(*threads, n) || n < 1 || n > 64) {
      cl.error = "--threads needs a number from 1 to 64, not \"" + *threads + "\"";
      return cl;
    }
    c.threads = n;
  }
  if (redis) c.redis = *redis;
  if (advertise) c.advertise = *advertise;
  std::string error;
  if (!CheckServerConfig(c, error))
    cl.error = "the settings (config file and command line together): " + error;
  return cl;
}

const char* UsageText() {
  return "kelvara-rooms: the room service two devices meet in.\n"
         "Usage: kelvara-rooms [--config FILE] [--port N] [--listen ADDR] [--threads N]\n"
         "                     [--redis HOST:PORT] [--advertise HOST] [--drop-unreliable PERCENT]\n"
         "                     [--help]\n"
         "  --config FILE  JSON settings (see config/kelvara-rooms.json)\n"
         "  --port N       UDP port (overrides the config; 0 picks a free one)\n"
         "  --listen ADDR  IPv4 address to bind (overrides the config)\n"
         "  --threads N    server threads, one ENet host each on ports PORT to PORT+N-1\n"
         "  --redis HOST:PORT\n"
         "                 share the room directory with other servers in this Redis\n"
         "  --advertise HOST\n"
         "                 the host clients reach this server at (default: the listen address)\n"
         "  --drop-unreliable PERCENT\n"
         "                 for tests: throw away this share (0 to 100) of the unreliable\n"
         "                 datagrams relayed, events and streams (reliable traffic never)\n"
         "  --help         this text\n";
}

}  // namespace rooms
