/*
 * Turns one checked config into a set of running room servers. Start first builds and starts each
 * server with its own config copy and directory, and launches the threads only when all of them
 * have succeeded. Those threads share stop_, which Stop sets before it joins them and then
 * destroys the servers they ran.
 */
#include "rooms/RoomService.h"

#include "platform/engine/Log.h"
#include "rooms/RedisDirectory.h"

namespace rooms {

RoomService::RoomService(ServerConfig config) : config_(std::move(config)) {}

RoomService::~RoomService() { Stop(); }

bool RoomService::Start(std::string& error) {
  if (!CheckServerConfig(config_, error)) return false;
  std::optional<svc::RedisAddress> redis;
  if (!config_.redis.empty()) {
    redis = svc::RedisAddress::Parse(config_.redis);
    if (!redis) {
      error = "not a Redis address: \"" + config_.redis + "\"";
      return false;
    }
    if (config_.advertisedHost() == "0.0.0.0")
      eng::Log::Warn(
          "kelvara-rooms listens on every address: set --advertise to the one clients reach it at, "
          "or other servers will send them to 0.0.0.0");
  }
  for (int i = 0; i < config_.threads; ++i) {
    ServerConfig c = config_;
    c.maxClients = config_.clientsPerThread();
    // Port 0 is passed on unchanged: adding i would ask the second server for port 1 instead of a
    // free one.
    if (config_.port != 0) c.port = static_cast<uint16_t>(config_.port + i);
    std::unique_ptr<RoomDirectory> directory;
    if (redis) {
      RedisDirectorySettings s;
      s.address = *redis;
      s.renewMs = config_.directoryRenewMs;
      s.expiryMs = config_.directoryTtlMs;
      s.timeoutMs = config_.redisTimeoutMs;
      directory = std::make_unique<RedisDirectory>(s);
    } else {
      directory = hub_.Open();
    }
    auto server = std::make_unique<RoomServer>(c, std::move(directory));
    // No thread runs yet, so a failure here can drop the earlier servers without joining anything.
    if (!server->Start(error)) {
      servers_.clear();
      return false;
    }
    servers_.push_back(std::move(server));
  }
  stop_ = false;
  for (auto& s : servers_) threads_.emplace_back([this, server = s.get()] { server->Run(stop_); });
  return true;
}

void RoomService::Stop() {
  stop_ = true;
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  servers_.clear();
}

}  // namespace rooms
