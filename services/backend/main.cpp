/*
 * Starts the backend: it reads the command line, opens the store, optionally puts a Redis or
 * in-memory leaderboard in front of it, and serves until a signal arrives. Failures on the way
 * print one message and exit with 1, a bad command line with 2.
 */
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "backend/BackendServer.h"
#include "backend/IndexedStorage.h"
#include "backend/PostgresStorage.h"
#include "backend/RedisBoards.h"
#include "backend/RedisNonces.h"
#include "backend/SqliteStorage.h"
#include "common/ServiceCommandLine.h"
#include "platform/engine/Log.h"

namespace {
std::atomic<bool> g_stop{false};
// Only sets a flag, since little else may be done in a signal handler; the watcher thread does the
// stopping.
void OnSignal(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  backend::BackendCommandLine cl =
      backend::ParseBackendCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::fputs(backend::BackendUsageText(), stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "kelvara-backend: %s\n%s", cl.error.c_str(), backend::BackendUsageText());
    return 2;
  }
  eng::Log::SetMinLevel(svc::LogLevelOf(cl.config.logLevel));
  std::unique_ptr<backend::Storage> storage;
  try {
    if (cl.config.storage == "postgres")
      storage = std::make_unique<backend::PostgresStorage>(cl.config.postgresConninfo,
                                                           cl.config.postgresConnections);
    else
      storage = std::make_unique<backend::SqliteStorage>(cl.config.sqlitePath);
  } catch (const backend::StorageError& e) {
    std::fprintf(stderr, "kelvara-backend: %s\n", e.what());
    return 1;
  }
  backend::SystemClock clock;
  // Declared after the store and clock so that they are destroyed first; likewise the nonces and
  // boards go before the Redis pool they use.
  std::unique_ptr<backend::IndexedStorage> index;
  std::unique_ptr<backend::RedisPool> redis;
  std::unique_ptr<backend::RedisNonceStore> nonces;
  std::unique_ptr<backend::RedisBoards> boards;
  if (!cl.config.redis.empty()) {
    // Checked by the config already.
    redis = std::make_unique<backend::RedisPool>(*svc::RedisAddress::Parse(cl.config.redis));
    // Connects once now, so an unreachable Redis ends the start instead of showing up at the first
    // request.
    svc::RedisConnection probe(redis->address());
    if (!probe.Connect()) {
      std::fprintf(stderr, "kelvara-backend: %s\n", probe.error().c_str());
      return 1;
    }
    nonces = std::make_unique<backend::RedisNonceStore>(*redis);
  }
  // Uses the pool made above, so this setting requires a Redis address.
  if (cl.config.leaderboard == "redis") {
    try {
      boards = std::make_unique<backend::RedisBoards>(*storage, *redis, clock, cl.config.dayOffsetMinutes);
    } catch (const backend::StorageError& e) {
      std::fprintf(stderr, "kelvara-backend: %s\n", e.what());
      return 1;
    }
  } else if (cl.config.memoryIndex) {
    try {
      // A temporary Leaderboard, built just to turn the current time into a day number with the
      // configured offset.
      const int64_t today =
          backend::Leaderboard(*storage, clock, cl.config.dayOffsetMinutes).DayOf(clock.NowMs());
      index = std::make_unique<backend::IndexedStorage>(*storage, today);
    } catch (const backend::StorageError& e) {
      std::fprintf(stderr, "kelvara-backend: %s\n", e.what());
      return 1;
    }
  }
  backend::HttpPlayerVerifier players(cl.config.socialUrl, cl.config.tokenCacheSeconds, clock);
  // At most one of the two fronts was made; with neither, requests go straight to the store.
  backend::Storage& front = boards  ? static_cast<backend::Storage&>(*boards)
                            : index ? static_cast<backend::Storage&>(*index)
                                    : *storage;
  backend::BackendServer server(cl.config, front, players, clock, nonces.get());
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "kelvara-backend: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::thread watcher([&] {
    while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
  });
  server.Run();
  // Run() can also return without a signal; this lets the watcher leave its loop so that the join
  // ends.
  g_stop.store(true);
  watcher.join();
  eng::Log::Info("kelvara-backend stopped");
  return 0;
}
