#include "rooms/RedisDirectory.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace rooms {

using eng::Log;
using svc::RedisReply;

namespace {

// A claim: the name goes to this server unless a registered server other than this one holds it.
// KEYS[1] room key; ARGV: this server, expiry ms, the server key prefix. Returns the holder.
const char* kClaimScript = R"(
local v = redis.call('GET', KEYS[1])
if v and v ~= ARGV[1] and redis.call('EXISTS', ARGV[3] .. v) == 1 then return v end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return ARGV[1])";

// A renewal: this server's claim gets its expiry again, or back when Redis lost it; 0 when another
// server holds the name (it claimed it while this one could not reach Redis).
const char* kRenewScript = R"(
local v = redis.call('GET', KEYS[1])
if v and v ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1)";

// A release: only this server's own claim is deleted.
const char* kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0)";

// The holder of a room, when it is registered. KEYS[1] room key; ARGV[1] the server key prefix.
const char* kHolderScript = R"(
local v = redis.call('GET', KEYS[1])
if v and redis.call('EXISTS', ARGV[1] .. v) == 1 then return v end
return false)";

long long WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (auto& s : items) out += (out.empty() ? "" : " ") + s;
  return out;
}

int ToInt(const RedisReply& r, int fallback) {
  if (r.kind != RedisReply::Kind::String) return fallback;
  try {
    return std::stoi(r.text);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

RedisDirectory::RedisDirectory(RedisDirectorySettings settings)
    : settings_(std::move(settings)), redis_(settings_.address, settings_.timeoutMs) {}

RedisDirectory::~RedisDirectory() { Detach(); }

std::string RedisDirectory::RoomKey(const std::string& version, const std::string& name) const {
  // Neither a version nor a room name has a space in it.
  return settings_.prefix + "room:" + version + " " + name;
}

std::optional<std::vector<RedisReply>> RedisDirectory::Run(const Commands& commands) {
  if (commands.empty()) return std::vector<RedisReply>{};
  auto now = std::chrono::steady_clock::now();
  if (down_ && now < retryAt_) return std::nullopt;
  std::vector<RedisReply> replies = redis_.Pipeline(commands);
  if (!redis_.error().empty()) {
    if (!down_)
      Log::Warn("room directory: ", redis_.error(),
                ": this server keeps its own rooms and makes new ones here until Redis is back");
    down_ = true;
    retryAt_ = now + std::chrono::milliseconds(settings_.retryMs);
    return std::nullopt;
  }
  if (down_) {
    Log::Info("room directory: Redis at ", settings_.address.ToString(), " is back");
    down_ = false;
    reportNow_ = true;  // register again and take the claims back at once
  }
  for (auto& r : replies)
    if (!r.ok()) Log::Warn("room directory: Redis refused a command: ", r.text);
  return replies;
}

void RedisDirectory::Attach(const ServerAddress& self, int capacity) {
  self_ = self.ToString();
  capacity_ = std::max(capacity, 1);
  reportNow_ = true;
  Log::Info("room directory: Redis at ", settings_.address.ToString(), ", this server as ", self_);
}

bool RedisDirectory::WantsLoad(double now) const {
  return !self_.empty() && (reportNow_ || now - lastReport_ >= settings_.renewMs / 1000.0);
}

void RedisDirectory::Tick(double now, const ServerLoad& load) {
  if (self_.empty()) return;
  Flush();
  if (WantsLoad(now)) {
    lastReport_ = now;
    reportNow_ = false;
    Report(load);
  }
  Upkeep();
}

void RedisDirectory::Upkeep() {
  if (renewals_.empty()) return;
  const std::string ttl = std::to_string(settings_.expiryMs);
  const std::string score = std::to_string(WallMs());
  std::vector<Renewal> sent;
  Commands c;
  while (!renewals_.empty() && c.size() < kRenewalsPerPoll) {
    Renewal r = renewals_.front();
    renewals_.pop_front();
    const auto& [version, name] = r.key;
    // What went since the report (a room released, a room filled) is not put back.
    if (r.claim && claimed_.count(r.key))
      c.push_back({"EVAL", kRenewScript, "1", RoomKey(version, name), self_, ttl});
    else if (!r.claim && joinable_.count(r.key))
      c.push_back({"ZADD", OpenKey(version), "NX", score, Member(name)});
    else
      continue;
    sent.push_back(r);
  }
  auto replies = Run(c);
  if (!replies) return;  // the next report starts them over
  for (size_t i = 0; i < sent.size(); ++i) {
    const RedisReply& r = (*replies)[i];
    if (sent[i].claim && r.kind == RedisReply::Kind::Integer && r.integer == 0) {
      Log::Warn("room directory: room ", sent[i].key.first, "/", sent[i].key.second,
                " was claimed by another server while Redis was away: the two are apart");
      claimed_.erase(sent[i].key);
    }
  }
}

void RedisDirectory::Report(const ServerLoad& load) {
  const std::string ttl = std::to_string(settings_.expiryMs);
  const std::string key = ServerKey(self_);
  const ServerAddress me = *ServerAddress::Parse(self_);
  Commands c = {{"HSET", key, "host", me.host, "port", std::to_string(me.port), "rooms",
                 std::to_string(load.rooms), "clients", std::to_string(load.clients), "capacity",
                 std::to_string(capacity_), "versions", Join(load.versions)},
                {"PEXPIRE", key, ttl},
                {"SADD", settings_.prefix + "servers", self_},
                {"SMEMBERS", settings_.prefix + "servers"}};
  auto replies = Run(c);
  if (!replies) return;
  // The claims get their expiry again, and the pool its entries back after a Redis restart, over
  // the next polls.
  renewals_.clear();
  for (auto& k : claimed_) renewals_.push_back({k, true});
  for (auto& k : joinable_) renewals_.push_back({k, false});
  // The others' figures, for the choice of a server for a new room.
  std::vector<std::string> servers;
  for (auto& e : replies->back().elements)
    if (e.text != self_) servers.push_back(e.text);
  Commands loads;
  for (auto& s : servers) loads.push_back({"HMGET", ServerKey(s), "clients", "capacity", "rooms"});
  auto got = Run(loads);
  if (!got) return;
  others_.clear();
  Commands gone;
  for (size_t i = 0; i < servers.size(); ++i) {
    const auto& fields = (*got)[i].elements;
    if (fields.size() != 3 || fields[0].nil()) {
      gone.push_back({"SREM", settings_.prefix + "servers", servers[i]});
      continue;
    }
    ServerLoad l;
    l.clients = ToInt(fields[0], 0);
    l.capacity = ToInt(fields[1], 1);
    l.rooms = ToInt(fields[2], 0);
    others_[servers[i]] = l;
  }
  Run(gone);
}

void RedisDirectory::Flush() {
  if (queued_.empty()) return;
  if (Run(queued_)) queued_.clear();
  // Kept while Redis is away, within reason: the report puts the pool right when it is back.
  if (queued_.size() > 4096) queued_.clear();
}

void RedisDirectory::Detach() {
  if (self_.empty()) return;
  Flush();
  Commands c = {{"DEL", ServerKey(self_)}, {"SREM", settings_.prefix + "servers", self_}};
  for (auto& [version, name] : claimed_)
    c.push_back({"EVAL", kReleaseScript, "1", RoomKey(version, name), self_});
  for (auto& [version, name] : joinable_) c.push_back({"ZREM", OpenKey(version), Member(name)});
  Run(c);
  claimed_.clear();
  joinable_.clear();
  self_.clear();
}

RoomDirectory::Claim RedisDirectory::ClaimRoom(const std::string& version, const std::string& name,
                                               ServerAddress& holder) {
  if (self_.empty()) return Claim::Unavailable;
  Flush();  // a release still queued must not take the new claim with it
  auto replies = Run({{"EVAL", kClaimScript, "1", RoomKey(version, name), self_,
                       std::to_string(settings_.expiryMs), settings_.prefix + "server:"}});
  if (!replies || replies->front().kind != RedisReply::Kind::String) {
    // Made here meanwhile: the first report once Redis is back claims it.
    claimed_.insert({version, name});
    return Claim::Unavailable;
  }
  const std::string& who = replies->front().text;
  if (who == self_) {
    claimed_.insert({version, name});
    return Claim::Mine;
  }
  auto address = ServerAddress::Parse(who);
  if (!address) {
    Log::Warn("room directory: room ", version, "/", name, " is held by \"", who, "\", not an address");
    return Claim::Unavailable;
  }
  holder = *address;
  return Claim::Elsewhere;
}

void RedisDirectory::ReleaseRoom(const std::string& version, const std::string& name) {
  if (claimed_.erase({version, name}) == 0) return;
  queued_.push_back({"EVAL", kReleaseScript, "1", RoomKey(version, name), self_});
}

std::optional<ServerAddress> RedisDirectory::HolderOf(const std::string& version, const std::string& name) {
  auto replies = Run({{"EVAL", kHolderScript, "1", RoomKey(version, name), settings_.prefix + "server:"}});
  if (!replies || replies->front().kind != RedisReply::Kind::String || replies->front().text == self_)
    return std::nullopt;
  return ServerAddress::Parse(replies->front().text);
}

void RedisDirectory::SetJoinable(const std::string& version, const std::string& name, bool joinable) {
  if (self_.empty()) return;
  Key k{version, name};
  if (joinable) {
    if (!joinable_.insert(k).second) return;
    queued_.push_back({"ZADD", OpenKey(version), "NX", std::to_string(WallMs()), Member(name)});
  } else {
    if (joinable_.erase(k) == 0) return;
    queued_.push_back({"ZREM", OpenKey(version), Member(name)});
  }
}

std::set<std::string> RedisDirectory::Alive(const std::set<std::string>& servers) {
  std::vector<std::string> order(servers.begin(), servers.end());
  Commands c;
  for (auto& s : order) c.push_back({"EXISTS", ServerKey(s)});
  std::set<std::string> alive;
  auto replies = Run(c);
  if (!replies) return alive;
  for (size_t i = 0; i < order.size(); ++i)
    if ((*replies)[i].kind == RedisReply::Kind::Integer && (*replies)[i].integer == 1) alive.insert(order[i]);
  return alive;
}

std::optional<ServerAddress> RedisDirectory::JoinableElsewhere(const std::string& version) {
  // The oldest few: those of a server that expired are cleaned out on the way.
  auto replies = Run({{"ZRANGE", OpenKey(version), "0", "31"}});
  if (!replies) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> rooms;  // server, member
  std::set<std::string> servers;
  for (auto& e : replies->front().elements) {
    const size_t space = e.text.find(' ');
    if (space == std::string::npos) continue;
    std::string server = e.text.substr(0, space);
    if (server == self_) continue;
    servers.insert(server);
    rooms.push_back({server, e.text});
  }
  if (rooms.empty()) return std::nullopt;
  std::set<std::string> alive = Alive(servers);
  std::optional<ServerAddress> found;
  for (auto& [server, member] : rooms) {
    if (!alive.count(server)) {
      queued_.push_back({"ZREM", OpenKey(version), member});
      continue;
    }
    if (!found) found = ServerAddress::Parse(server);
  }
  return found;
}

std::optional<ServerAddress> RedisDirectory::LighterServer(const ServerLoad& mine) {
  std::string best;
  for (auto& [name, load] : others_)
    if (ClearlyLighter(load, mine) && (best.empty() || load.clients < others_[best].clients)) best = name;
  if (best.empty() || !Alive({best}).count(best)) return std::nullopt;
  return ServerAddress::Parse(best);
}

}  // namespace rooms
