#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backend/Clock.h"
#include "platform/backend/RequestSigning.h"

namespace backend {

// The signing itself is shared with the game; these names keep the service's code as it was.
using eng::HmacSha256Hex;
using eng::kKeyHeader;
using eng::kNonceHeader;
using eng::kSignatureHeader;
using eng::kTimestampHeader;
using eng::Sha256Hex;
using eng::SignedHeaders;
using eng::SignRequest;
using eng::StringToSign;

enum class SignatureVerdict {
  Ok,
  Missing,
  UnknownKey,
  BadSignature,
  StaleTimestamp,
  ReplayedNonce,
  NoncesUnavailable,  // the shared nonce store could not be asked: the request is not taken unchecked
};

// Where the nonces seen are remembered: this process's memory, or a store every instance shares.
class NonceStore {
 public:
  enum class Result { Fresh, Used, Unavailable };
  virtual ~NonceStore() = default;
  // Remembers `id` until expiresSeconds (Unix time); Used when it is remembered already.
  virtual Result Remember(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) = 0;
  // A Remember whose answer may wait until the request's own work is done, so that a shared store
  // is asked in the same round trip as that work; false when this store answers at once only. A
  // deferred nonce is answered by the next Settle() on the same thread.
  virtual bool Defer(const std::string&, int64_t, int64_t) { return false; }
  virtual Result Settle() { return Result::Fresh; }
};

class MemoryNonceStore : public NonceStore {
 public:
  Result Remember(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, int64_t> seen_;  // key and nonce -> when it may be forgotten
  int64_t nextPurge_ = 0;
};

// Checks signed requests against the deployment's key pairs and remembers the nonces seen while
// their timestamps are acceptable, so a captured request cannot be sent twice. Without a `nonces`
// store of its own it keeps them in memory.
class RequestVerifier {
 public:
  RequestVerifier(std::map<std::string, std::string> keys, const Clock& clock, int64_t windowSeconds = 300,
                  NonceStore* nonces = nullptr);
  SignatureVerdict Check(std::string_view method, std::string_view path, std::string_view body,
                         const std::string& key, const std::string& timestamp, const std::string& nonce,
                         const std::string& signature, bool* deferred = nullptr);
  // Given `deferred`, Ok may leave the nonce's answer pending (then *deferred is true): the
  // request's work goes ahead on this thread, and Settle() then gives the verdict its answer bows
  // to (Ok, or the nonce's refusal, which replaces whatever the work answered).
  SignatureVerdict Settle() { return VerdictOf(nonces_.Settle()); }

 private:
  std::map<std::string, std::string> keys_;  // public -> private
  const Clock& clock_;
  int64_t window_;
  MemoryNonceStore memory_;
  NonceStore& nonces_;
  static SignatureVerdict VerdictOf(NonceStore::Result r);
};

}  // namespace backend
