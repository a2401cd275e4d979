#include "backend/RedisNonces.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace backend {

NonceStore::Result RedisNonceStore::Remember(const std::string& id, int64_t expiresSeconds,
                                             int64_t nowSeconds) {
  // Kept while its timestamp is acceptable; at least a second, so that it is never set already gone.
  const int64_t ttlMs = std::max<int64_t>(1000, (expiresSeconds - nowSeconds) * 1000);
  RedisPool::Lease c(pool_);
  const svc::RedisReply r = c->Command({"SET", kPrefix + id, "1", "NX", "PX", std::to_string(ttlMs)});
  if (r.kind == svc::RedisReply::Kind::Status) return Result::Fresh;  // OK
  if (r.nil()) return Result::Used;
  eng::Log::Error("nonce store: ", r.text);
  return Result::Unavailable;
}

}  // namespace backend
