/*
 * Parses server addresses, compares loads, and implements the directory that server threads of one
 * process share. Each handle from Open keeps its own name and report time, while servers, claims
 * and joinable rooms live in the hub and are touched only under its mutex. Attach registers the
 * server, and claims made after it refer to it by name until Detach removes both together.
 */
#include "rooms/RoomDirectory.h"

#include <algorithm>
#include <charconv>

namespace rooms {

std::optional<ServerAddress> ServerAddress::Parse(const std::string& text) {
  // The last colon splits host from port, so a host that has colons itself stays whole.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  ServerAddress a;
  a.host = text.substr(0, colon);
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  unsigned port = 0;
  auto [at, ec] = std::from_chars(begin, end, port);
  // The port must be digits to the very end: "h:", "h:80x", "h:0" and "h:70000" all fail.
  if (begin == end || ec != std::errc() || at != end || port == 0 || port > 65535) return std::nullopt;
  a.port = static_cast<uint16_t>(port);
  return a;
}

bool ClearlyLighter(const ServerLoad& other, const ServerLoad& mine) {
  if (other.clients >= other.capacity) return false;
  const double share = static_cast<double>(other.clients) / std::max(other.capacity, 1);
  const double myShare = static_cast<double>(mine.clients) / std::max(mine.capacity, 1);
  // Both margins must hold. At capacity 100, 10 clients against 16 passes, but 10 against 14 fails
  // on share (0.15 is not below 0.14); at capacity 10, 0 against 3 fails on the count.
  return mine.clients - other.clients >= 4 && share + 0.05 < myShare;
}

// One thread's handle on the process's table.
class LocalDirectory : public RoomDirectory {
 public:
  explicit LocalDirectory(LocalDirectoryHub& hub) : hub_(hub) {}
  ~LocalDirectory() override { Detach(); }

  void Attach(const ServerAddress& self, int capacity) override {
    std::lock_guard lock(hub_.mutex_);
    self_ = self.ToString();
    auto& s = hub_.servers_[self_];
    s.address = self;
    s.load.capacity = capacity;
  }

  // Reads only this handle's own field, so it needs no lock; the starting -1 makes a report due at
  // time 0.
  bool WantsLoad(double now) const override { return now - lastReport_ >= 0.25; }

  void Tick(double now, const ServerLoad& load) override {
    if (self_.empty() || !WantsLoad(now)) return;
    lastReport_ = now;
    std::lock_guard lock(hub_.mutex_);
    hub_.servers_[self_].load = load;
  }

  void Detach() override {
    if (self_.empty()) return;
    std::lock_guard lock(hub_.mutex_);
    hub_.servers_.erase(self_);
    // Claims go under the same lock as the server entry, because lookups use at() on the claim's
    // holder and would throw on a name left behind.
    std::erase_if(hub_.claims_, [&](const auto& c) { return c.second == self_; });
    for (auto& [version, rooms] : hub_.joinable_)
      std::erase_if(rooms, [&](const auto& r) { return r.second.first == self_; });
    // Cleared last, since the erasures compare against it; an empty name makes a second Detach,
    // such as the destructor's, do nothing.
    self_.clear();
  }

  Claim ClaimRoom(const std::string& version, const std::string& name, ServerAddress& holder) override {
    if (self_.empty()) return Claim::Unavailable;
    std::lock_guard lock(hub_.mutex_);
    // try_emplace leaves an existing claim untouched, so the first claimant keeps the name and
    // claiming again is harmless.
    auto [it, fresh] = hub_.claims_.try_emplace({version, name}, self_);
    if (fresh || it->second == self_) return Claim::Mine;
    holder = hub_.servers_.at(it->second).address;
    return Claim::Elsewhere;
  }

  void ReleaseRoom(const std::string& version, const std::string& name) override {
    std::lock_guard lock(hub_.mutex_);
    auto it = hub_.claims_.find({version, name});
    if (it != hub_.claims_.end() && it->second == self_) hub_.claims_.erase(it);
  }

  std::optional<ServerAddress> HolderOf(const std::string& version, const std::string& name) override {
    std::lock_guard lock(hub_.mutex_);
    auto it = hub_.claims_.find({version, name});
    if (it == hub_.claims_.end() || it->second == self_) return std::nullopt;
    return hub_.servers_.at(it->second).address;
  }

  void SetJoinable(const std::string& version, const std::string& name, bool joinable) override {
    if (self_.empty()) return;
    std::lock_guard lock(hub_.mutex_);
    auto& rooms = hub_.joinable_[version];
    // The old entry goes first, so a room is listed once at most; setting it joinable again moves
    // it to the back of the order.
    std::erase_if(rooms, [&](const auto& r) { return r.second.first == self_ && r.second.second == name; });
    if (joinable) rooms[hub_.nextOrder_++] = {self_, name};
  }

  std::optional<ServerAddress> JoinableElsewhere(const std::string& version) override {
    std::lock_guard lock(hub_.mutex_);
    auto lobby = hub_.joinable_.find(version);
    if (lobby == hub_.joinable_.end()) return std::nullopt;
    for (auto& [order, room] : lobby->second)
      if (room.first != self_) return hub_.servers_.at(room.first).address;
    return std::nullopt;
  }

  std::optional<ServerAddress> LighterServer(const ServerLoad& mine) override {
    std::lock_guard lock(hub_.mutex_);
    const LocalDirectoryHub::Server* best = nullptr;
    for (auto& [name, s] : hub_.servers_)
      if (name != self_ && ClearlyLighter(s.load, mine) && (!best || s.load.clients < best->load.clients))
        best = &s;
    if (!best) return std::nullopt;
    return best->address;
  }

 private:
  LocalDirectoryHub& hub_;
  std::string self_;
  double lastReport_ = -1;
};

std::unique_ptr<RoomDirectory> LocalDirectoryHub::Open() { return std::make_unique<LocalDirectory>(*this); }

}  // namespace rooms
