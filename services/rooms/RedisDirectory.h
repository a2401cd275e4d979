#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Redis.h"
#include "rooms/RoomDirectory.h"

namespace rooms {

struct RedisDirectorySettings {
  svc::RedisAddress address;
  int renewMs = 2000;   // how often a server reports and renews its claims
  int expiryMs = 6000;  // a server, and its claims, that stop being renewed go after this
  int timeoutMs = 250;  // one call's bound: a slow Redis must not hold up the service loop long
  int retryMs = 2000;   // after a failure, calls wait this long before trying again
  std::string prefix = "kelvara:rooms:";
};

// The directory in Redis, shared by any number of servers on any number of machines.
//
//   PREFIX server:NAME        hash: host, port, rooms, clients, capacity, versions; expires
//   PREFIX servers            set of the names that registered (an expired one is cleaned out)
//   PREFIX room:VERSION NAME  the holder's name, claimed with SET NX, expires unless renewed
//   PREFIX open:VERSION       sorted set of "SERVER NAME", by when the room became joinable
//
// The calls run on the server's own thread, on its own connection, each bounded by a short
// timeout: a join that needs the directory waits one round trip (two for a random match), and the
// joinable-room changes are queued and sent in one batch per poll. The renewal of the claims is
// spread over the polls after each report, a slice at a time, so a server of thousands of rooms
// does not hold up its loop for all of them at once. After a failure nothing is
// tried for a while, so a Redis that went away costs the loop one timeout, not one per join; the
// server meanwhile serves its own rooms and makes new ones locally.
class RedisDirectory : public RoomDirectory {
 public:
  explicit RedisDirectory(RedisDirectorySettings settings);
  ~RedisDirectory() override;

  void Attach(const ServerAddress& self, int capacity) override;
  bool WantsLoad(double now) const override;
  void Tick(double now, const ServerLoad& load) override;
  void Detach() override;
  Claim ClaimRoom(const std::string& version, const std::string& name, ServerAddress& holder) override;
  void ReleaseRoom(const std::string& version, const std::string& name) override;
  std::optional<ServerAddress> HolderOf(const std::string& version, const std::string& name) override;
  void SetJoinable(const std::string& version, const std::string& name, bool joinable) override;
  std::optional<ServerAddress> JoinableElsewhere(const std::string& version) override;
  std::optional<ServerAddress> LighterServer(const ServerLoad& mine) override;

  // Whether the last call reached Redis.
  bool reachable() const { return !down_; }

 private:
  using Commands = std::vector<std::vector<std::string>>;
  using Key = std::pair<std::string, std::string>;  // version, name
  // The replies, or nothing when Redis cannot be reached (or is being left alone for a while).
  std::optional<std::vector<svc::RedisReply>> Run(const Commands& commands);
  void Report(const ServerLoad& load);
  void Flush();
  void Upkeep();
  std::string RoomKey(const std::string& version, const std::string& name) const;
  std::string ServerKey(const std::string& server) const { return settings_.prefix + "server:" + server; }
  std::string OpenKey(const std::string& version) const { return settings_.prefix + "open:" + version; }
  std::string Member(const std::string& name) const { return self_ + " " + name; }
  // Which of these servers are registered now.
  std::set<std::string> Alive(const std::set<std::string>& servers);

  RedisDirectorySettings settings_;
  svc::RedisConnection redis_;
  std::string self_;
  int capacity_ = 1;
  std::set<Key> claimed_;   // held by this server, renewed with its report
  std::set<Key> joinable_;  // this server's rooms in the random pool
  Commands queued_;         // pool changes not sent yet
  // The renewals still to send since the last report: a claim or a pool entry each.
  struct Renewal {
    Key key;
    bool claim;
  };
  std::deque<Renewal> renewals_;
  static constexpr size_t kRenewalsPerPoll = 64;
  std::map<std::string, ServerLoad> others_;  // as of the last report
  double lastReport_ = -1e9;
  bool reportNow_ = true;
  bool down_ = false;
  std::chrono::steady_clock::time_point retryAt_{};
};

}  // namespace rooms
