#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "social/SocialConfig.h"

namespace social {

class SocialStore;

// kelvara-social over HTTP: opens its store, binds, then serves on a pool of threads until
// stopped. Every request is logged at info level by method, path and status (never a query
// string or body: tokens travel there).
class SocialServer {
 public:
  explicit SocialServer(SocialConfig config);
  ~SocialServer();

  bool Start(std::string& error);
  void Run();   // blocks until Stop
  void Stop();  // from any thread
  uint16_t port() const { return port_; }
  const std::string& publicUrl() const;
  SocialStore& store();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace social
