// kelvara-backend's settings: the shipped file, every refusal, flags over the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "backend/BackendConfig.h"
#include "social/SocialConfig.h"

using namespace backend;

namespace {

// Stands in for the process environment, so the results do not depend on the machine. Like getenv
// it returns null for a variable that is not set, and the value of SHORT is three characters long,
// below the 32 a private key needs.
const char* FakeEnv(const char* name) {
  if (std::strcmp(name, "KELVARA_BACKEND_PRIVATE_KEY") == 0) return "e32ca0cd057927a166034f1aa7196775";
  if (std::strcmp(name, "PG") == 0) return "host=db.internal user=k password=secret";
  if (std::strcmp(name, "SHORT") == 0) return "abc";
  if (std::strcmp(name, "REDIS") == 0) return "redis.internal:6380";
  return nullptr;
}

TEST(BackendConfigFile, ShippedFileLoadsOnLoopbackWithTheGamesKey) {
  std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara-backend.json");
  ASSERT_TRUE(in);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  BackendConfig c;
  std::string error;
  // The private key is not in the file: it names a variable, and the parser looks that up through
  // the function passed in.
  ASSERT_TRUE(ParseBackendConfigJson(text, c, error, FakeEnv)) << error;
  EXPECT_EQ(c.listen, "127.0.0.1");
  EXPECT_EQ(c.storage, "sqlite");
  EXPECT_EQ(c.tables.count("highscores"), 1u);
  // The map goes from public key to private key. A missing public key makes at() throw, which
  // fails the test as well.
  EXPECT_EQ(c.keys.at("7c19d0e45b2af6830d9e1c47a5b2f608"), "e32ca0cd057927a166034f1aa7196775");
  EXPECT_EQ(c.dayOffsetMinutes, 0);
  // Without the variable it is a clear refusal, naming the variable only.
  BackendConfig d;
  EXPECT_FALSE(ParseBackendConfigJson(text, d, error, [](const char*) -> const char* { return nullptr; }));
  EXPECT_NE(error.find("KELVARA_BACKEND_PRIVATE_KEY"), std::string::npos) << error;
}

// The shipped services find each other: the backend asks the social service about tokens, and
// the social service tells the backend of every sign-out (else an ended token would save on until
// its cached check runs out).
TEST(BackendConfigFile, TheShippedSocialServiceTellsTheShippedBackendOfEverySignOut) {
  std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara-backend.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  BackendConfig backend;
  std::string error;
  ASSERT_TRUE(ParseBackendConfigJson(text, backend, error, FakeEnv)) << error;
  social::SocialConfig social;
  ASSERT_TRUE(
      social::LoadSocialConfig(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara-social.json", social, error))
      << error;
  // Compared as whole text, so a trailing slash or localhost in place of the number would count as
  // a mismatch, even if it led to the same service.
  EXPECT_EQ(backend.socialUrl, "http://" + social.listen + ":" + std::to_string(social.port));
  const std::string hook = "http://" + backend.listen + ":" + std::to_string(backend.port) + "/token-ended";
  // The hook has to be in the list but need not be alone there, so the social service may notify
  // others too.
  EXPECT_NE(std::find(social.tokenEndedHooks.begin(), social.tokenEndedHooks.end(), hook),
            social.tokenEndedHooks.end())
      << hook;
}

TEST(BackendConfigFile, ReadsEverySetting) {
  BackendConfig c;
  std::string error;
  // The connection string is given by the name of a variable here, so this case covers the lookup
  // as well as the plain values.
  ASSERT_TRUE(ParseBackendConfigJson(R"({"listen": "0.0.0.0", "port": 9000, "storage": "postgres",
      "postgresConninfoEnv": "PG", "tables": ["highscores", "weekly"],
      "keys": [{"public": "0123456789abcdef0123456789abcdef", "private": "fedcba9876543210fedcba9876543210"}],
      "socialUrl": "https://social.example", "tokenCacheSeconds": 5, "dayOffsetMinutes": -300, "threads": 2,
      "logLevel": "debug", "memoryIndex": false, "postgresConnections": 3})",
                                     c, error, FakeEnv))
      << error;
  EXPECT_EQ(c.listen, "0.0.0.0");
  EXPECT_EQ(c.port, 9000);
  EXPECT_EQ(c.postgresConninfo, "host=db.internal user=k password=secret");
  EXPECT_EQ(c.tables, (std::set<std::string>{"highscores", "weekly"}));
  EXPECT_EQ(c.socialUrl, "https://social.example");
  EXPECT_EQ(c.tokenCacheSeconds, 5);
  // Negative offsets are allowed: -300 minutes is five hours, within the accepted range of -720 to
  // 840.
  EXPECT_EQ(c.dayOffsetMinutes, -300);
  EXPECT_EQ(c.threads, 2);
  EXPECT_FALSE(c.memoryIndex);
  EXPECT_EQ(c.postgresConnections, 3);
  EXPECT_EQ(BackendConfig().postgresConnections, 8);  // saves of 8 players at once by default
}

// An address and the choice of boards are separate settings. Giving an address alone leaves the
// boards in memory; choosing the redis boards also needs an address, written out or taken from a
// variable.
TEST(BackendConfigFile, RedisBoardsAndNonces) {
  struct Case {
    std::string json, leaderboard, redis;
  };
  for (const Case& c : {
           Case{"{}", "memory", ""},                                          // one machine: no Redis
           Case{R"({"redis": "10.0.0.5:6380"})", "memory", "10.0.0.5:6380"},  // nonces in Redis only
           Case{R"({"leaderboard": "redis", "redisEnv": "REDIS"})", "redis", "redis.internal:6380"},
           // The shipped file's memoryIndex does not stand in the way: the redis boards keep no index.
           Case{R"({"leaderboard": "redis", "redis": "localhost", "memoryIndex": true})", "redis",
                "localhost"},
       }) {
    BackendConfig cfg;
    std::string error;
    ASSERT_TRUE(ParseBackendConfigJson(c.json, cfg, error, FakeEnv)) << c.json << ": " << error;
    EXPECT_EQ(cfg.leaderboard, c.leaderboard) << c.json;
    // The address is kept as written: localhost without a port is accepted and no port is added to
    // it.
    EXPECT_EQ(cfg.redis, c.redis) << c.json;
  }
}

TEST(BackendConfigFile, RefusesBadSettingsWithoutEchoingSecrets) {
  // A valid entry, listed twice in one of the cases below so that the repetition is the only thing
  // wrong with it.
  const std::string key =
      R"({"public": "0123456789abcdef0123456789abcdef", "private": "fedcba9876543210fedcba9876543210"})";
  struct Case {
    // A part of the error that must appear. It names the setting at fault, so that a case cannot
    // pass by being refused for another reason.
    std::string json, says;
  };
  // Numbers are tried just outside their range where that is cheap: port 65536 is one above the
  // highest, and 0 connections one below the lowest.
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {"{", "not a JSON object"},
      {R"({"prot": 1})", "unknown setting \"prot\""},
      {R"({"port": 65536})", "\"port\" must be an integer from 0 to 65535"},
      {R"({"postgresConnections": 0})", "\"postgresConnections\" must be an integer from 1 to 256"},
      {R"({"storage": "mysql"})", "\"storage\" must be sqlite or postgres"},
      {R"({"storage": "postgres"})", "needs \"postgresConninfo\""},
      {R"({"postgresConninfo": "a", "postgresConninfoEnv": "PG"})", "not both"},
      {R"({"sqlitePath": ""})", "\"sqlitePath\" is empty"},
      {R"({"tables": []})", "\"tables\" must be a non-empty list"},
      {R"({"tables": [""]})", "every entry of \"tables\""},
      {R"({"keys": {}})", "\"keys\" must be a list"},
      {R"({"keys": [{"public": "XYZ", "private": "fedcba9876543210fedcba9876543210"}]})", "lowercase hex"},
      {R"({"keys": [{"public": "0123456789abcdef0123456789abcdef"}]})", "exactly one of"},
      {R"({"keys": [{"public": "0123456789abcdef0123456789abcdef", "private": "not-hex-at-all-not-hex-at-all-xx"}]})",
       "the private key of 0123456789abcdef0123456789abcdef must be"},
      {R"({"keys": [{"public": "0123456789abcdef0123456789abcdef", "privateEnv": "SHORT"}]})",
       "must be 32 to 128 lowercase hex"},
      {R"({"keys": [{"public": "0123456789abcdef0123456789abcdef", "privateEnv": "UNSET"}]})",
       "UNSET is not set"},
      {R"({"keys": [)" + key + "," + key + "]}", "listed twice"},
      {R"({"socialUrl": "ftp://x"})", "\"socialUrl\" must start with http"},
      {R"({"tokenCacheSeconds": -1})", "\"tokenCacheSeconds\""},
      {R"({"dayOffsetMinutes": 900})", "\"dayOffsetMinutes\" must be an integer from -720 to 840"},
      {R"({"threads": 0})", "\"threads\""},
      {R"({"logLevel": "loud"})", "\"logLevel\""},
      {R"({"memoryIndex": 1})", "\"memoryIndex\" must be true or false"},
      {R"({"leaderboard": "disk"})", "\"leaderboard\" must be memory or redis"},
      {R"({"leaderboard": "redis"})", "leaderboard redis needs \"redis\" or \"redisEnv\""},
      {R"({"redis": "127.0.0.1:0"})", "\"redis\" must be HOST:PORT"},
      {R"({"redis": "127.0.0.1:port"})", "\"redis\" must be HOST:PORT"},
      {R"({"redis": ":6379"})", "\"redis\" must be HOST:PORT"},
      {R"({"redis": 6379})", "\"redis\" must be a string"},
      {R"({"redis": "a:1", "redisEnv": "REDIS"})", "not both"},
      {R"({"redisEnv": "UNSET"})", "UNSET is not set"},
  };
  for (const Case& c : cases) {
    // A fresh config and error for each case, so nothing left by the one before can satisfy the
    // checks.
    BackendConfig cfg;
    std::string error;
    EXPECT_FALSE(ParseBackendConfigJson(c.json, cfg, error, FakeEnv)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
    // Looks for half of the private key, so an error that quoted it in part would be caught too.
    // The public key may be shown, and one case above expects it in the message.
    EXPECT_EQ(error.find("fedcba9876543210"), std::string::npos) << error;
    // A malformed private key must be kept out of the error as well, since it may be a real one
    // with a typing slip.
    EXPECT_EQ(error.find("not-hex-at-all"), std::string::npos) << error;
  }
}

TEST(BackendCommandLineFlags, FlagsOverTheFile) {
  // The process id keeps test runs that share a temporary directory from writing to the same file.
  const std::string path = ::testing::TempDir() + "/backend_cfg_" + std::to_string(::getpid()) + ".json";
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the parser opens the file.
  std::ofstream(path) << R"({"port": 8000, "listen": "127.0.0.2",
      "keys": [{"public": "0123456789abcdef0123456789abcdef", "private": "fedcba9876543210fedcba9876543210"}]})";
  // The flag stands before the file here and after it in the next call. It must win both times, so
  // the flags cannot simply be applied in the order they are met.
  BackendCommandLine a = ParseBackendCommandLine({"--port", "8100", "--config", path});
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.config.port, 8100);
  // No flag was given for this one, so the file's value stays.
  EXPECT_EQ(a.config.listen, "127.0.0.2");
  BackendCommandLine b = ParseBackendCommandLine({"--config", path, "--listen", "127.0.0.1"});
  EXPECT_EQ(b.config.port, 8000);
  EXPECT_EQ(b.config.listen, "127.0.0.1");
  EXPECT_TRUE(ParseBackendCommandLine({"--help"}).help);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // A number must be digits to the end, so both -1 and 8x are refused. With no arguments the
  // complaint is about keys: the JSON parser accepts an empty object, as the Redis cases show, and
  // the need for a key is enforced here on the command line.
  for (const Case& c :
       {Case{{"--port"}, "--port needs a value"}, Case{{"--port", "-1"}, "--port needs a number"},
        Case{{"--port", "8x"}, "--port needs a number"}, Case{{"--bogus"}, "unknown argument"},
        Case{{}, "no keys configured"}}) {
    BackendCommandLine cl = ParseBackendCommandLine(c.args);
    EXPECT_NE(cl.error.find(c.says), std::string::npos) << cl.error;
  }
  std::filesystem::remove(path);
}

}  // namespace
