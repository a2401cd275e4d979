#include "backend/Signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>

namespace backend {

namespace {

std::string Hex(const unsigned char* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = kDigits[p[i] >> 4];
    s[2 * i + 1] = kDigits[p[i] & 15];
  }
  return s;
}

bool NonceOk(const std::string& n) {
  if (n.size() < 8 || n.size() > 64) return false;
  for (char c : n)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
  return Hex(out, n);
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &n);
  return Hex(out, n);
}

std::string StringToSign(std::string_view method, std::string_view path, std::string_view timestamp,
                         std::string_view nonce, std::string_view body) {
  std::string s;
  s.append(method).append("\n").append(path).append("\n").append(timestamp).append("\n").append(nonce);
  s.append("\n").append(Sha256Hex(body));
  return s;
}

SignedHeaders SignRequest(const std::string& publicKey, const std::string& privateKey,
                          std::string_view method, std::string_view path, std::string_view body,
                          int64_t unixSeconds, const std::string& nonce) {
  SignedHeaders h;
  h.key = publicKey;
  h.timestamp = std::to_string(unixSeconds);
  h.nonce = nonce;
  h.signature = HmacSha256Hex(privateKey, StringToSign(method, path, h.timestamp, nonce, body));
  return h;
}

RequestVerifier::RequestVerifier(std::map<std::string, std::string> keys, const Clock& clock,
                                 int64_t windowSeconds)
    : keys_(std::move(keys)), clock_(clock), window_(windowSeconds) {}

SignatureVerdict RequestVerifier::Check(std::string_view method, std::string_view path, std::string_view body,
                                        const std::string& key, const std::string& timestamp,
                                        const std::string& nonce, const std::string& signature) {
  if (key.empty() || timestamp.empty() || signature.empty() || !NonceOk(nonce))
    return SignatureVerdict::Missing;
  auto it = keys_.find(key);
  if (it == keys_.end()) return SignatureVerdict::UnknownKey;
  const std::string expected = HmacSha256Hex(it->second, StringToSign(method, path, timestamp, nonce, body));
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
    return SignatureVerdict::BadSignature;
  int64_t ts = 0;
  auto [end, ec] = std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), ts);
  const int64_t now = clock_.NowMs() / 1000;
  if (ec != std::errc() || end != timestamp.data() + timestamp.size() || timestamp.size() > 12 ||
      ts < now - window_ || ts > now + window_)
    return SignatureVerdict::StaleTimestamp;
  if (!Remember(key + "\n" + nonce, ts + window_ + 1, now)) return SignatureVerdict::ReplayedNonce;
  return SignatureVerdict::Ok;
}

bool RequestVerifier::Remember(const std::string& id, int64_t expiresSeconds, int64_t nowSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (nowSeconds >= nextPurge_) {
    for (auto it = seen_.begin(); it != seen_.end();)
      it = it->second <= nowSeconds ? seen_.erase(it) : std::next(it);
    nextPurge_ = nowSeconds + 10;
  }
  auto [it, fresh] = seen_.try_emplace(id, expiresSeconds);
  if (!fresh && it->second <= nowSeconds) {
    it->second = expiresSeconds;  // forgotten by now, and its timestamp was just checked
    return true;
  }
  return fresh;
}

}  // namespace backend
