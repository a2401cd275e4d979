#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

// Headers of a signed request to kelvara-backend. The signature is the lowercase hex HMAC-SHA256,
// keyed with the private key's text, of StringToSign(). The game and the service both sign with
// this code, so the two can never disagree on the format.
inline constexpr const char* kKeyHeader = "X-Kelvara-Key";
inline constexpr const char* kTimestampHeader = "X-Kelvara-Timestamp";  // Unix seconds
inline constexpr const char* kNonceHeader = "X-Kelvara-Nonce";
inline constexpr const char* kSignatureHeader = "X-Kelvara-Signature";
// Not signed: the signed-in player's social access token, which a save must carry.
inline constexpr const char* kAccessTokenHeader = "X-Kelvara-Access-Token";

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

// A fresh nonce from the system's CSPRNG (32 lowercase hex digits); empty if none could be drawn.
std::string RandomNonce();

}  // namespace eng
