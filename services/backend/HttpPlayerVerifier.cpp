/*
 * Finds the player an access token belongs to by asking the social service, and keeps the answers
 * for a limited time. Verify looks in the cache, asks without holding the mutex, then stores the
 * answer unless a Forget came in between. The mutex covers both the cache and the count of
 * Forgets.
 */
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "backend/PlayerVerifier.h"
#include "backend/Signing.h"
#include "platform/engine/Log.h"

namespace backend {

namespace {
constexpr size_t kMaxCached = 10000;
}

HttpPlayerVerifier::HttpPlayerVerifier(std::string baseUrl, int cacheSeconds, const Clock& clock)
    : base_(std::move(baseUrl)), cacheMs_(int64_t{cacheSeconds} * 1000), clock_(clock) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

PlayerCheck HttpPlayerVerifier::Verify(const std::string& accessToken) {
  // The cache is keyed by the digest, so it does not hold the tokens themselves.
  const std::string id = Sha256Hex(accessToken);
  uint64_t forgotten;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cache_.find(id);
    if (it != cache_.end() && it->second.expiresMs > clock_.NowMs()) return it->second.check;
    forgotten = forgotten_;
  }
  PlayerCheck c = Ask(accessToken);
  // An Unavailable answer is not kept, so the next call asks again; Unknown is kept just as Ok is.
  if (c.status == PlayerCheck::Status::Unavailable || cacheMs_ <= 0) return c;
  std::lock_guard<std::mutex> lock(mutex_);
  // A sign-out reported while we asked may have come after the social service answered.
  if (forgotten_ != forgotten) return c;
  const int64_t now = clock_.NowMs();
  // Expired entries are swept out only when the cache is full. If it is still full afterwards, the
  // answer is returned but not kept.
  if (cache_.size() >= kMaxCached)
    for (auto it = cache_.begin(); it != cache_.end();)
      it = it->second.expiresMs <= now ? cache_.erase(it) : std::next(it);
  if (cache_.size() < kMaxCached) cache_[id] = Entry{c, now + cacheMs_};
  return c;
}

void HttpPlayerVerifier::Forget(const std::string& accessToken) {
  const std::string id = Sha256Hex(accessToken);
  std::lock_guard<std::mutex> lock(mutex_);
  cache_.erase(id);
  // Counted even when nothing was cached, since a Verify of this token may be under way. The count
  // is shared by all tokens, so a Verify of another one at worst goes uncached.
  ++forgotten_;
}

PlayerCheck HttpPlayerVerifier::Ask(const std::string& accessToken) {
  PlayerCheck c;
  httplib::Client client(base_);
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(5, 0);
  // In a header rather than the query, which proxies and access logs keep.
  httplib::Result r = client.Get("/token", httplib::Headers{{"Authorization", "Bearer " + accessToken}});
  if (!r) {
    eng::Log::Warn("social service unreachable: ", httplib::to_string(r.error()));
    return c;
  }
  // Only these two statuses say that the token is bad; the other failures return c as constructed,
  // after a warning.
  if (r->status == 401 || r->status == 404) {
    c.status = PlayerCheck::Status::Unknown;
    return c;
  }
  if (r->status != 200) {
    eng::Log::Warn("social service answered ", r->status, " to a token check");
    return c;
  }
  nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
  if (!j.is_object() || !j.contains("user_id") || !j["user_id"].is_string() ||
      j["user_id"].get_ref<const std::string&>().empty()) {
    eng::Log::Warn("social service answered a token check without a user id");
    return c;
  }
  c.status = PlayerCheck::Status::Ok;
  c.playerid = j["user_id"].get<std::string>();
  return c;
}

}  // namespace backend
