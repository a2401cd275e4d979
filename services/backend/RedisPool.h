#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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

  // A command to go in the same round trip as this thread's next one through the pool (a nonce's
  // SET ahead of the read it guards); Settle() gives its reply, and sends it on its own if no
  // command went since.
  void SendAhead(std::vector<std::string> command) {
    Ahead& a = ahead();
    a = Ahead{this, std::move(command), std::nullopt};
  }
  // `command` on `c`, with the command sent ahead on this thread if one waits.
  svc::RedisReply Command(svc::RedisConnection& c, const std::vector<std::string>& command) {
    Ahead& a = ahead();
    if (a.pool != this || a.reply || a.command.empty()) return c.Command(command);
    std::vector<svc::RedisReply> r = c.Pipeline({a.command, command});
    a.reply = std::move(r[0]);
    return std::move(r[1]);
  }
  svc::RedisReply Settle() {
    Ahead a = std::exchange(ahead(), Ahead{});
    if (a.pool != this) return svc::RedisReply{svc::RedisReply::Kind::Error, 0, "nothing was sent ahead", {}};
    if (a.reply) return std::move(*a.reply);
    Lease c(*this);
    return c->Command(a.command);
  }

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

  struct Ahead {
    RedisPool* pool = nullptr;
    std::vector<std::string> command;
    std::optional<svc::RedisReply> reply;
  };
  static Ahead& ahead() {
    thread_local Ahead a;
    return a;
  }

  svc::RedisAddress address_;
  int timeoutMs_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<svc::RedisConnection>> idle_;
};

}  // namespace backend
