#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rooms {

// Where clients reach a room server. Its text, "HOST:PORT", is also the server's name in the
// directory.
struct ServerAddress {
  std::string host;
  uint16_t port = 0;
  std::string ToString() const { return host + ":" + std::to_string(port); }
  static std::optional<ServerAddress> Parse(const std::string& text);
  bool operator==(const ServerAddress&) const = default;
};

// What a server reports of itself.
struct ServerLoad {
  int rooms = 0;
  int clients = 0;
  int capacity = 1;                   // the clients it takes
  std::vector<std::string> versions;  // the lobbies it has now
};

// Of two loads, whether `other` is clearly lighter than `mine`: a new room goes there rather than
// here. The margin keeps two servers that read each other's figures a moment late from sending
// the same creator back and forth.
bool ClearlyLighter(const ServerLoad& other, const ServerLoad& mine);

// One room server's view of the directory all the servers share: which server holds each room
// (version and name), which rooms take random newcomers, and how loaded each server is. Each
// server thread has its own, used from that thread only.
class RoomDirectory {
 public:
  enum class Claim {
    Mine,         // this server holds the name now
    Elsewhere,    // another live server does: `holder` says which
    Unavailable,  // the directory cannot be asked: the room stays local
  };
  virtual ~RoomDirectory() = default;

  // This server is reachable at `self` and takes `capacity` clients; called once it is bound.
  virtual void Attach(const ServerAddress& self, int capacity) = 0;
  // Called on every poll with the time in seconds: renews what is due, sends what is queued.
  // `load` is asked only when a report is due.
  virtual void Tick(double now, const ServerLoad& load) = 0;
  virtual bool WantsLoad(double now) const = 0;
  // On a clean stop: the registration, the claims and the open rooms go at once.
  virtual void Detach() = 0;

  virtual Claim ClaimRoom(const std::string& version, const std::string& name, ServerAddress& holder) = 0;
  virtual void ReleaseRoom(const std::string& version, const std::string& name) = 0;
  // The live server other than this one that holds the room, if any.
  virtual std::optional<ServerAddress> HolderOf(const std::string& version, const std::string& name) = 0;

  // Random matching: whether this server's room takes a random newcomer now.
  virtual void SetJoinable(const std::string& version, const std::string& name, bool joinable) = 0;
  // Another live server with a room of the version that takes a random newcomer, oldest first.
  virtual std::optional<ServerAddress> JoinableElsewhere(const std::string& version) = 0;
  // For a new room: another live server clearly lighter than `mine`, if any.
  virtual std::optional<ServerAddress> LighterServer(const ServerLoad& mine) = 0;
};

// The directory of the server threads of one process, without Redis: one table under a lock.
// With one thread it holds nothing remote and every answer is "here".
class LocalDirectoryHub {
 public:
  std::unique_ptr<RoomDirectory> Open();

 private:
  friend class LocalDirectory;
  struct Server {
    ServerAddress address;
    ServerLoad load;
  };
  using Key = std::pair<std::string, std::string>;  // version, name
  std::mutex mutex_;
  std::map<std::string, Server> servers_;  // by name
  std::map<Key, std::string> claims_;      // -> server name
  // version -> (creation order -> server name, room name)
  std::map<std::string, std::map<uint64_t, std::pair<std::string, std::string>>> joinable_;
  uint64_t nextOrder_ = 1;
};

}  // namespace rooms
