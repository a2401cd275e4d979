#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backend/Clock.h"

namespace backend {

// Headers of a signed request. The signature is the lowercase hex HMAC-SHA256, keyed with the
// private key's text, of StringToSign().
inline constexpr const char* kKeyHeader = "X-Kelvara-Key";
inline constexpr const char* kTimestampHeader = "X-Kelvara-Timestamp";  // Unix seconds
inline constexpr const char* kNonceHeader = "X-Kelvara-Nonce";
inline constexpr const char* kSignatureHeader = "X-Kelvara-Signature";

std::string Sha256Hex(std::string_view data);
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// method, path, timestamp, nonce and the body's SHA-256, one per line.
std::string StringToSign(std::string_view method, std::string_view path, std::string_view timestamp,
                         std::string_view nonce, std::string_view body);

struct SignedHeaders {
  std::string key, timestamp, nonce, signature;
};
SignedHeaders SignRequest(const std::string& publicKey, const std::string& privateKey,
                          std::string_view method, std::string_view path, std::string_view body,
                          int64_t unixSeconds, const std::string& nonce);

enum class SignatureVerdict { Ok, Missing, UnknownKey, BadSignature, StaleTimestamp, ReplayedNonce };

// Checks signed requests against the deployment's key pairs and remembers the nonces seen while
// their timestamps are acceptable, so a captured request cannot be sent twice.
class RequestVerifier {
 public:
  RequestVerifier(std::map<std::string, std::string> keys, const Clock& clock, int64_t windowSeconds = 300);
  SignatureVerdict Check(std::string_view method, std::string_view path, std::string_view body,
                         const std::string& key, const std::string& timestamp, const std::string& nonce,
                         const std::string& signature);

 private:
  bool Remember(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds);
  std::map<std::string, std::string> keys_;  // public -> private
  const Clock& clock_;
  int64_t window_;
  std::mutex mutex_;
  std::unordered_map<std::string, int64_t> seen_;  // key and nonce -> when it may be forgotten
  int64_t nextPurge_ = 0;
};

}  // namespace backend
