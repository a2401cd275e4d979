/*
 * Decides whether a signed request is taken: Check() tests the format and the key, then the
 * signature, then the timestamp, and asks the nonce store last. A nonce is thus recorded only for
 * a request whose signature matched and whose time lies in the window; a badly signed one leaves
 * nothing in the store. MemoryNonceStore keeps the nonces in this process, under one mutex.
 */
#include "backend/Signing.h"

#include <openssl/crypto.h>

#include <charconv>

namespace backend {

namespace {

bool NonceOk(const std::string& n) {
  if (n.size() < 8 || n.size() > 64) return false;
  for (char c : n)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

RequestVerifier::RequestVerifier(std::map<std::string, std::string> keys, const Clock& clock,
                                 int64_t windowSeconds, NonceStore* nonces)
    : keys_(std::move(keys)), clock_(clock), window_(windowSeconds), nonces_(nonces ? *nonces : memory_) {}

SignatureVerdict RequestVerifier::Check(std::string_view method, std::string_view path, std::string_view body,
                                        const std::string& key, const std::string& timestamp,
                                        const std::string& nonce, const std::string& signature,
                                        bool* deferred) {
  if (key.empty() || timestamp.empty() || signature.empty() || !NonceOk(nonce))
    return SignatureVerdict::Missing;
  auto it = keys_.find(key);
  if (it == keys_.end()) return SignatureVerdict::UnknownKey;
  const std::string expected = HmacSha256Hex(it->second, StringToSign(method, path, timestamp, nonce, body));
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how many
  // of them matched. It reads expected.size() bytes from both sides, hence the length test first.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
    return SignatureVerdict::BadSignature;
  int64_t ts = 0;
  auto [end, ec] = std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), ts);
  const int64_t now = clock_.NowMs() / 1000;
  if (ec != std::errc() || end != timestamp.data() + timestamp.size() || timestamp.size() > 12 ||
      ts < now - window_ || ts > now + window_)
    return SignatureVerdict::StaleTimestamp;
  // The id outlives the last second its timestamp is accepted: with a window of 300, ts 1000
  // passes up to 1300 and the id expires at 1301. NonceOk() allows no newline, so two different
  // pairs of key and nonce cannot share an id.
  if (deferred && (*deferred = nonces_.Defer(key + "\n" + nonce, ts + window_ + 1, now)))
    return SignatureVerdict::Ok;
  return VerdictOf(nonces_.Remember(key + "\n" + nonce, ts + window_ + 1, now));
}

SignatureVerdict RequestVerifier::VerdictOf(NonceStore::Result r) {
  switch (r) {
    case NonceStore::Result::Fresh:
      return SignatureVerdict::Ok;
    case NonceStore::Result::Used:
      return SignatureVerdict::ReplayedNonce;
    case NonceStore::Result::Unavailable:
      break;
  }
  return SignatureVerdict::NoncesUnavailable;
}

NonceStore::Result MemoryNonceStore::Remember(const std::string& id, int64_t expiresSeconds,
                                              int64_t nowSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (nowSeconds >= nextPurge_) {
    for (auto it = seen_.begin(); it != seen_.end();)
      it = it->second <= nowSeconds ? seen_.erase(it) : std::next(it);
    nextPurge_ = nowSeconds + 10;
  }
  auto [it, fresh] = seen_.try_emplace(id, expiresSeconds);
  // Sweeps are at least ten seconds apart, so an expired id may still be in the map and has to be
  // tested here too.
  if (!fresh && it->second <= nowSeconds) {
    it->second = expiresSeconds;  // forgotten by now, and its timestamp was just checked
    return Result::Fresh;
  }
  return fresh ? Result::Fresh : Result::Used;
}

}  // namespace backend
