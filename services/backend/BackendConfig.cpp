/*
 * Turns JSON text, environment variables and command-line arguments into a checked BackendConfig.
 * The file loader and the command line both hand their text to the same JSON parser through a
 * small adapter, so one set of rules covers both. The parser fills a copy of the caller's config,
 * checks the settings against each other once the variables have been looked up, and assigns the
 * copy back only at the end. The first check that fails puts its message in the error string and
 * ends the parse.
 */
#include "backend/BackendConfig.h"

#include <cstdlib>

#include "common/ConfigFields.h"
#include "common/Redis.h"

namespace backend {

namespace {

using nlohmann::json;

// The result is false in every case, so a check can set its message and fail in one return
// statement.
bool Bad(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Uppercase hex is refused, not folded to lowercase, so a key has only one accepted spelling.
bool IsKey(const std::string& s) {
  if (s.size() < 32 || s.size() > 128) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A null env falls back to std::getenv. A variable that is set but empty counts as not set, and
// out is written only on success.
bool FromEnv(EnvLookup env, const std::string& var, std::string& out, std::string& error) {
  const char* v = env ? env(var.c_str()) : std::getenv(var.c_str());
  if (!v || !*v) return Bad(error, "environment variable " + var + " is not set");
  out = v;
  return true;
}

// Without "keys" the map in out stays as it was. A given list replaces the whole map and is not
// merged into it, so an empty list leaves no keys.
bool GetKeys(const json& j, EnvLookup env, std::map<std::string, std::string>& out, std::string& error) {
  if (!j.contains("keys")) return true;
  const json& list = j["keys"];
  if (!list.is_array())
    return Bad(error, "\"keys\" must be a list of {\"public\", \"private\" or \"privateEnv\"}");
  std::map<std::string, std::string> keys;
  for (const json& k : list) {
    if (!k.is_object() || !k.contains("public") || !k["public"].is_string())
      return Bad(error, "every entry of \"keys\" needs a \"public\" string");
    // An unknown member is reported by name, so a misspelt "privateEnv" is not mistaken for a
    // missing one.
    for (auto it = k.begin(); it != k.end(); ++it)
      if (it.key() != "public" && it.key() != "private" && it.key() != "privateEnv")
        return Bad(error, "unknown setting \"" + it.key() + "\" in \"keys\"");
    const std::string pub = k["public"].get<std::string>();
    if (!IsKey(pub)) return Bad(error, "public key \"" + pub + "\" must be 32 to 128 lowercase hex digits");
    std::string priv;
    // The two tests are equal both when neither member is present and when both are, so this one
    // comparison refuses both cases.
    if (k.contains("private") == k.contains("privateEnv"))
      return Bad(error, "key " + pub + " needs exactly one of \"private\" and \"privateEnv\"");
    if (k.contains("private")) {
      if (!k["private"].is_string()) return Bad(error, "the private key of " + pub + " must be a string");
      priv = k["private"].get<std::string>();
    } else {
      if (!k["privateEnv"].is_string()) return Bad(error, "\"privateEnv\" of " + pub + " must be a string");
      // FromEnv has already filled in the error here, so a plain false is enough.
      if (!FromEnv(env, k["privateEnv"].get<std::string>(), priv, error)) return false;
    }
    // The value itself never goes into a message.
    if (!IsKey(priv))
      return Bad(error, "the private key of " + pub + " must be 32 to 128 lowercase hex digits");
    // emplace keeps the first entry and reports false for a public key already in the map, which
    // turns a duplicate into an error instead of a silent choice between two private keys.
    if (!keys.emplace(pub, priv).second) return Bad(error, "public key " + pub + " is listed twice");
  }
  out = std::move(keys);
  return true;
}

}  // namespace

bool ParseBackendConfigJson(const std::string& text, BackendConfig& out, std::string& error, EnvLookup env) {
  json j;
  if (!svc::ReadConfigObject(text,
                             {"listen",
                              "port",
                              "storage",
                              "sqlitePath",
                              "postgresConninfo",
                              "postgresConninfoEnv",
                              "postgresConnections",
                              "tables",
                              "keys",
                              "socialUrl",
                              "tokenCacheSeconds",
                              "dayOffsetMinutes",
                              "threads",
                              "requestTimeoutSeconds",
                              "maxConnections",
                              "maxConnectionsPerAddress",
                              "memoryIndex",
                              "leaderboard",
                              "redis",
                              "redisEnv",
                              "logLevel"},
                             j, error))
    return false;
  // Starting from out lets values already there serve as defaults. Since everything below writes
  // to the copy, a failed parse leaves the caller's config untouched.
  BackendConfig c = out;
  std::string conninfoEnv, redisEnv;
  // The && chain stops at the first reader that fails, so the error kept is that reader's. The
  // limits given for dayOffsetMinutes, -720 and 840, are -12 and +14 hours.
  bool ok = svc::GetString(j, "listen", c.listen, error) && svc::GetPort(j, c.port, error) &&
            svc::GetString(j, "storage", c.storage, error) &&
            svc::GetString(j, "sqlitePath", c.sqlitePath, error) &&
            svc::GetString(j, "postgresConninfo", c.postgresConninfo, error) &&
            svc::GetString(j, "postgresConninfoEnv", conninfoEnv, error) && GetKeys(j, env, c.keys, error) &&
            svc::GetString(j, "socialUrl", c.socialUrl, error) &&
            svc::GetInt(j, "tokenCacheSeconds", 0, 3600, c.tokenCacheSeconds, error) &&
            svc::GetInt(j, "dayOffsetMinutes", -720, 840, c.dayOffsetMinutes, error) &&
            svc::GetInt(j, "threads", 1, 256, c.threads, error) &&
            svc::GetInt(j, "postgresConnections", 1, 256, c.postgresConnections, error) &&
            svc::GetConnectionLimits(j, c.connections, error) &&
            svc::GetString(j, "leaderboard", c.leaderboard, error) &&
            svc::GetString(j, "redis", c.redis, error) && svc::GetString(j, "redisEnv", redisEnv, error) &&
            svc::GetString(j, "logLevel", c.logLevel, error);
  if (!ok) return false;
  if (j.contains("tables")) {
    const json& t = j["tables"];
    if (!t.is_array() || t.empty()) return Bad(error, "\"tables\" must be a non-empty list of names");
    // A given list replaces the earlier names instead of adding to them.
    c.tables.clear();
    for (const json& name : t) {
      // is_string has to come first, because get_ref throws on a value of another type. The limit
      // counts bytes: a name of 40 two-byte UTF-8 letters is 80 bytes long and is refused.
      if (!name.is_string() || name.get_ref<const std::string&>().empty() ||
          name.get_ref<const std::string&>().size() > 64)
        return Bad(error, "every entry of \"tables\" must be a name of 1 to 64 bytes");
      c.tables.insert(name.get<std::string>());
    }
  }
  if (j.contains("memoryIndex")) {
    if (!j["memoryIndex"].is_boolean()) return Bad(error, "\"memoryIndex\" must be true or false");
    c.memoryIndex = j["memoryIndex"].get<bool>();
  }
  if (c.storage != "sqlite" && c.storage != "postgres")
    return Bad(error, "\"storage\" must be sqlite or postgres");
  if (c.storage == "sqlite" && c.sqlitePath.empty()) return Bad(error, "\"sqlitePath\" is empty");
  // The direct setting must still be empty here, whether it came from the JSON or from the config
  // passed in. The variable is looked up for either storage, so an unset one fails the parse under
  // sqlite too.
  if (!conninfoEnv.empty()) {
    if (!c.postgresConninfo.empty())
      return Bad(error, "give \"postgresConninfo\" or \"postgresConninfoEnv\", not both");
    if (!FromEnv(env, conninfoEnv, c.postgresConninfo, error)) return false;
  }
  // This has to follow the lookup above, which may be what fills in postgresConninfo.
  if (c.storage == "postgres" && c.postgresConninfo.empty())
    return Bad(error, "storage postgres needs \"postgresConninfo\" or \"postgresConninfoEnv\"");
  if (c.leaderboard != "memory" && c.leaderboard != "redis")
    return Bad(error, "\"leaderboard\" must be memory or redis");
  if (!redisEnv.empty()) {
    if (!c.redis.empty()) return Bad(error, "give \"redis\" or \"redisEnv\", not both");
    if (!FromEnv(env, redisEnv, c.redis, error)) return false;
  }
  // The parsed address serves only as a check, and c.redis keeps the text. An address is checked
  // even when the leaderboard is in memory, and one taken from redisEnv is checked as well.
  if (!c.redis.empty() && !svc::RedisAddress::Parse(c.redis))
    return Bad(error, "\"redis\" must be HOST:PORT (the port 1 to 65535), not \"" + c.redis + "\"");
  if (c.leaderboard == "redis" && c.redis.empty())
    return Bad(error, "leaderboard redis needs \"redis\" or \"redisEnv\"");
  // rfind with position 0 can match only at the very start, which makes it a prefix test. It is
  // case-sensitive, and an empty URL fails it too.
  if (c.socialUrl.rfind("http://", 0) != 0 && c.socialUrl.rfind("https://", 0) != 0)
    return Bad(error, "\"socialUrl\" must start with http:// or https://");
  if (!svc::CheckLogLevel(c.logLevel, error)) return false;
  // This is the only write to out, made after the last check has passed.
  out = c;
  return true;
}

// The file's config with secrets looked up in this process's environment.
static bool ParseWithProcessEnv(const std::string& text, BackendConfig& out, std::string& error) {
  // Default arguments are not part of a function's type, so this three-parameter wrapper is what
  // gets passed as the parser, and the default for env is applied here.
  return ParseBackendConfigJson(text, out, error);
}

bool LoadBackendConfig(const std::string& path, BackendConfig& out, std::string& error) {
  return svc::LoadConfigFile(path, out, error, ParseWithProcessEnv);
}

// The demand for at least one key is made here and not in the JSON parser, so a config without
// keys still parses through the other entry points. It is skipped when help was asked for, and
// when an error is already set so that the earlier message survives.
BackendCommandLine ParseBackendCommandLine(const std::vector<std::string>& args) {
  BackendCommandLine cl = svc::ParseServiceCommandLine<BackendCommandLine>(args, ParseWithProcessEnv);
  if (!cl.help && cl.error.empty() && cl.config.keys.empty())
    cl.error = "no keys configured: requests could never be signed";
  return cl;
}

// The text is a string literal: the pointer stays valid for the whole run and must not be freed.
const char* BackendUsageText() {
  return "kelvara-backend: profile records and leaderboards over HTTP.\n"
         "Usage: kelvara-backend [--config FILE] [--port N] [--listen ADDR] [--help]\n"
         "  --config FILE  JSON settings (see config/kelvara-backend.json)\n"
         "  --port N       TCP port (overrides the config; 0 picks a free one)\n"
         "  --listen ADDR  address to bind (overrides the config)\n"
         "  --help         this text\n";
}

}  // namespace backend
