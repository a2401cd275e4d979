/*
 * Builds the header values of a signed request and draws nonces, using OpenSSL. SignRequest lays
 * the request out with StringToSign and keys it with HmacSha256Hex. Body hash and HMAC both go
 * through Sha256Of, which reuses one digest context per thread, so threads share only the fetched
 * algorithm.
 */
#include "platform/backend/RequestSigning.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <initializer_list>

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

// SHA-256 fetched once: OpenSSL 3 otherwise looks the algorithm up again on every call, which
// costs more than hashing a request.
const EVP_MD* Sha256() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// A digest context per thread, reused by every hash on it.
EVP_MD_CTX* DigestContext() {
  // The destructor frees the context when its thread ends.
  struct Holder {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Holder() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Holder h;
  return h.ctx;
}

constexpr size_t kSha256Bytes = 32, kSha256Block = 64;

// SHA-256 of the pieces one after the other.
void Sha256Of(std::initializer_list<std::string_view> pieces, unsigned char* out) {
  // Init discards what the last hash on this thread left. Two hashes must not overlap between here
  // and Final, as they would share the context.
  EVP_MD_CTX* ctx = DigestContext();
  unsigned int n = 0;
  EVP_DigestInit_ex2(ctx, Sha256(), nullptr);
  for (std::string_view p : pieces) EVP_DigestUpdate(ctx, p.data(), p.size());
  EVP_DigestFinal_ex(ctx, out, &n);
}

std::string_view Bytes(const unsigned char* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char out[kSha256Bytes];
  Sha256Of({data}, out);
  return Hex(out, sizeof out);
}

// HMAC as RFC 2104 gives it, on the digest above.
std::string HmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char block[kSha256Block] = {};
  // A key of up to 64 bytes is used as it is and the rest of the block stays zero: 32 hex digits
  // fill bytes 0 to 31. A longer one is replaced by its 32-byte digest.
  if (key.size() > kSha256Block)
    Sha256Of({key}, block);
  else
    std::memcpy(block, key.data(), key.size());
  unsigned char pad[kSha256Block], inner[kSha256Bytes], out[kSha256Bytes];
  for (size_t i = 0; i < kSha256Block; ++i) pad[i] = block[i] ^ 0x36;
  Sha256Of({Bytes(pad, sizeof pad), data}, inner);
  for (size_t i = 0; i < kSha256Block; ++i) pad[i] = block[i] ^ 0x5c;
  Sha256Of({Bytes(pad, sizeof pad), Bytes(inner, sizeof inner)}, out);
  // Both buffers give the key away, pad being the key XORed with a constant. A plain memset before
  // return could be optimised out.
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
  return Hex(out, sizeof out);
}

std::string StringToSign(std::string_view method, std::string_view path, std::string_view timestamp,
                         std::string_view nonce, std::string_view body) {
  std::string s;
  s.append(method).append("\n").append(path).append("\n").append(timestamp).append("\n").append(nonce);
  // No newline follows the hash. An empty body still adds 64 digits, the hash of no bytes.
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
  // Signs the very text put in the header, so the receiver can rebuild the same string.
  h.signature = HmacSha256Hex(privateKey, StringToSign(method, path, h.timestamp, nonce, body));
  return h;
}

std::string RandomNonce() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  return Hex(bytes, sizeof bytes);
}

}  // namespace eng
