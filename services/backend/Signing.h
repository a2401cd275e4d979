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
                         const std::string& signature);

 private:
  std::map<std::string, std::string> keys_;  // public -> private
  const Clock& clock_;
  int64_t window_;
  MemoryNonceStore memory_;
  NonceStore& nonces_;
};

}  // namespace backend
