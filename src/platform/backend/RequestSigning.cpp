#include "platform/backend/RequestSigning.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace eng {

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

std::string RandomNonce() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  return Hex(bytes, sizeof bytes);
}

}  // namespace eng
