#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ConnectionLimits.h"

namespace backend {

// kelvara-backend settings: config/kelvara-backend.json, then the command line.
struct BackendConfig {
  std::string listen = "127.0.0.1";
  uint16_t port = 7711;
  std::string storage = "sqlite";  // or "postgres"
  std::string sqlitePath = "kelvara-backend.sqlite";
  std::string postgresConninfo;  // may hold a password: never logged
  int postgresConnections = 8;   // the pool's size: saves and reads on PostgreSQL run this many at once
  std::set<std::string> tables = {"highscores"};
  std::map<std::string, std::string> keys;  // public key -> private key
  std::string socialUrl = "http://127.0.0.1:7712";
  int tokenCacheSeconds = 60;
  int dayOffsetMinutes = 0;  // days start at midnight of UTC plus this
  int threads = 8;
  svc::ConnectionLimits connections;
  // Ranks and pages from memory; off when several instances write to one PostgreSQL database.
  bool memoryIndex = true;
  // "memory": the boards as memoryIndex says; "redis": the boards in Redis, shared by every instance
  // on it (memoryIndex does not apply).
  std::string leaderboard = "memory";
  // Redis "HOST:PORT"; when set, the nonces of signed requests are kept there (needed by "redis" boards).
  std::string redis;
  std::string logLevel = "info";
};

// Unknown settings, wrong types and values out of range are errors. A private key or the
// PostgreSQL connection string and the Redis address may instead name an environment variable
// ("privateEnv", "postgresConninfoEnv", "redisEnv"), read here; `env` stands in for the environment in tests.
using EnvLookup = const char* (*)(const char*);
bool ParseBackendConfigJson(const std::string& text, BackendConfig& out, std::string& error,
                            EnvLookup env = nullptr);
bool LoadBackendConfig(const std::string& path, BackendConfig& out, std::string& error);

struct BackendCommandLine {
  BackendConfig config;
  bool help = false;
  std::string error;  // non-empty: bad arguments or config
};
// --config FILE is applied first, then --port N and --listen ADDR over it.
BackendCommandLine ParseBackendCommandLine(const std::vector<std::string>& args);
const char* BackendUsageText();

}  // namespace backend
