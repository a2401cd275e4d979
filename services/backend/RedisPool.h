#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "common/Redis.h"

namespace backend {

// Connections to one Redis server, each used by one thread at a time: a call takes an idle one (or
// opens one more) and hands it back when done, so that as many calls talk to Redis at once as there
// are request threads.
class RedisPool {
 public:
  explicit RedisPool(svc::RedisAddress address, int timeoutMs = 2000)
      : address_(std::move(address)), timeoutMs_(timeoutMs) {}
  RedisPool(const RedisPool&) = delete;
  RedisPool& operator=(const RedisPool&) = delete;

  class Lease {
   public:
    explicit Lease(RedisPool& pool) : pool_(pool), c_(pool.Take()) {}
    ~Lease() { pool_.Give(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    svc::RedisConnection& operator*() const { return *c_; }
    svc::RedisConnection* operator->() const { return c_.get(); }

   private:
    RedisPool& pool_;
    std::unique_ptr<svc::RedisConnection> c_;
  };

  const svc::RedisAddress& address() const { return address_; }

 private:
  std::unique_ptr<svc::RedisConnection> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<svc::RedisConnection> c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    return std::make_unique<svc::RedisConnection>(address_, timeoutMs_);
  }
  void Give(std::unique_ptr<svc::RedisConnection> c) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(c));
  }

  svc::RedisAddress address_;
  int timeoutMs_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<svc::RedisConnection>> idle_;
};

}  // namespace backend
