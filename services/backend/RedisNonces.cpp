/*
 * Remembers each nonce with a single Redis SET whose reply tells a first use from a repeat.
 * Remember() waits for that reply, while Defer() hands the same command to the pool and Settle(),
 * called on the same thread, collects the answer.
 */
#include "backend/RedisNonces.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace backend {

namespace {

std::vector<std::string> SetCommand(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) {
  // Kept while its timestamp is acceptable; at least a second, so that it is never set already gone.
  const int64_t ttlMs = std::max<int64_t>(1000, (expiresSeconds - nowSeconds) * 1000);
  // NX makes the check and the store one step, so of two instances sending the same id only one
  // gets OK; the other gets nil.
  return {"SET", RedisNonceStore::kPrefix + id, "1", "NX", "PX", std::to_string(ttlMs)};
}

NonceStore::Result ResultOf(const svc::RedisReply& r) {
  if (r.kind == svc::RedisReply::Kind::Status) return NonceStore::Result::Fresh;  // OK
  if (r.nil()) return NonceStore::Result::Used;
  eng::Log::Error("nonce store: ", r.text);
  return NonceStore::Result::Unavailable;
}

}  // namespace

NonceStore::Result RedisNonceStore::Remember(const std::string& id, int64_t expiresSeconds,
                                             int64_t nowSeconds) {
  RedisPool::Lease c(pool_);
  return ResultOf(c->Command(SetCommand(id, expiresSeconds, nowSeconds)));
}

bool RedisNonceStore::Defer(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) {
  pool_.SendAhead(SetCommand(id, expiresSeconds, nowSeconds));
  return true;
}

NonceStore::Result RedisNonceStore::Settle() { return ResultOf(pool_.Settle()); }

}  // namespace backend
