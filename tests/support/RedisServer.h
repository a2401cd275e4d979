/*
 * The constructor does all the work: it picks a port, starts the server as a child process and
 * pings it until it answers. A caller checks ready() before it uses the address, and finds the
 * reason for a failure in why(). The child and its folder last as long as the object.
 */
#pragma once
// A throwaway redis-server on a free loopback port, with no persistence, in a private temp folder:
// the fixture of the tests that share state through Redis (the room directory, the leaderboards).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "FreePort.h"
#include "TempDir.h"
#include "TwoDevices.h"
#include "common/Redis.h"

namespace kel::testing {

class RedisServer {
 public:
  RedisServer() {
    const std::string bin = "/usr/bin/redis-server";
    if (!std::filesystem::exists(bin)) {
      why_ = "redis-server is not installed";
      return;
    }
    dir_ = MakeTempDir("kelvara-redis");
    if (dir_.empty()) {
      why_ = "no temporary folder";
      return;
    }
    // The port is only known to be free when it is picked, and another program may take it before
    // the server binds it, so each attempt picks a new one.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      port_ = FreeLoopbackPort(SOCK_STREAM);
      std::string why;
      if (!process_.Start({bin, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                           "--appendonly", "no", "--dir", dir_, "--logfile", ""},
                          dir_ + "/redis.log", &why)) {
        why_ = why;
        continue;
      }
      svc::RedisConnection c(address());
      // A started process may not be listening yet. Up to 100 pings with 50 ms after each failure
      // give it about 5 seconds, plus the time the calls take.
      for (int i = 0; i < 100 && !ready_; ++i) {
        ready_ = c.Command({"PING"}).text == "PONG";
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!ready_) {
        why_ = "redis-server did not answer on port " + std::to_string(port_) + ": " + process_.StderrTail(5);
        process_.Kill();
      }
    }
  }
  ~RedisServer() {
    // The server goes first, so that it no longer writes to the folder being removed.
    process_.Kill();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  bool ready() const { return ready_; }
  // Read it only while ready() is false: a failed attempt leaves its text here even when a later
  // one succeeds.
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  svc::RedisAddress address() const { return {"127.0.0.1", port_}; }
  std::string addressText() const { return address().ToString(); }

 private:
  std::string dir_, why_;
  int port_ = 0;
  bool ready_ = false;
  ChildProcess process_;
};

}  // namespace kel::testing
