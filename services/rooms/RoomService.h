#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rooms/RoomDirectory.h"
#include "rooms/RoomServer.h"
#include "rooms/ServerConfig.h"

namespace rooms {

// kelvara-rooms as a whole: `threads` room servers, each one ENet host on its own port and
// thread, taking its share of maxClients, all on one directory (this process's own, or Redis).
class RoomService {
 public:
  explicit RoomService(ServerConfig config);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Binds every server's port, then starts their threads; false with the reason when one cannot.
  bool Start(std::string& error);
  // Stops the threads; the servers leave the directory.
  void Stop();

  size_t size() const { return servers_.size(); }
  uint16_t port(size_t i) const { return servers_[i]->port(); }
  const ServerConfig& config() const { return config_; }

 private:
  ServerConfig config_;
  LocalDirectoryHub hub_;
  std::vector<std::unique_ptr<RoomServer>> servers_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
};

}  // namespace rooms
