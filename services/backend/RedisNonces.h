#pragma once
#include "backend/RedisPool.h"
#include "backend/Signing.h"

namespace backend {

// The nonces of signed requests in Redis, one key each with its expiry, so that a request replayed
// to another instance on the same Redis is refused as one replayed to this one. Redis not answering
// is Unavailable: the request is refused, never taken unchecked.
class RedisNonceStore : public NonceStore {
 public:
  explicit RedisNonceStore(RedisPool& pool) : pool_(pool) {}
  Result Remember(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) override;
  // The SET goes ahead of the request's own first command to Redis, in its round trip.
  bool Defer(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) override;
  Result Settle() override;

  static constexpr const char* kPrefix = "kelvara:nonce:";

 private:
  RedisPool& pool_;
};

}  // namespace backend
