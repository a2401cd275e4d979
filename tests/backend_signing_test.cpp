// Request signing of kelvara-backend: the digests against published vectors, and the verifier.
#include <gtest/gtest.h>

#include "backend/Signing.h"

using namespace backend;

namespace {

// Known answers pin the digests to outside values. A test that only compared signer with verifier
// would still pass if both shared the same mistake.
TEST(BackendDigest, MatchesPublishedVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, cases 1 and 2.
  EXPECT_EQ(HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // Case 6: a key longer than SHA-256's block is hashed first; a key of exactly one block is not.
  EXPECT_EQ(HmacSha256Hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // The boundary of the key rule: 64 bytes is exactly one block and goes in unhashed, while the
  // 131 bytes above are hashed first. A comparison that also hashed at equality would fail only
  // here.
  EXPECT_EQ(HmacSha256Hex(std::string(64, '\xaa'), "exactly one block of key"),
            "6b86dff4b91fe689c94291f9648c1f7cea871c24c0aaee8b7b0f295528e85fe3");
  EXPECT_EQ(HmacSha256Hex("", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // The body enters as its hash, and newlines separate the parts with none at the end. A newline
  // inside a part would blur where it ends, which is why the verifier's table below expects such a
  // nonce to be refused.
  EXPECT_EQ(StringToSign("POST", "/save", "1700000000", "n0nce-123", "{}"),
            "POST\n/save\n1700000000\nn0nce-123\n" + Sha256Hex("{}"));
}

// Each test gets a fresh fixture, so nonces accepted in one test are unknown in the next. Within a
// test they accumulate in the one verifier.
class Verifier : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1700000000;
  const std::string pub = "7c19d0e45b2af6830d9e1c47a5b2f608";
  const std::string priv = "e3a8b6f1092d4c75b8e0f2a9c6d14e37";
  // The clock counts milliseconds while signed timestamps are seconds, hence the factor. It must
  // be declared before the verifier, which is constructed with it.
  ManualClock clock{kNow * 1000};
  RequestVerifier v{{{pub, priv}}, clock};

  SignatureVerdict Send(const SignedHeaders& h, const std::string& body = "{}",
                        const std::string& path = "/list") {
    return v.Check("POST", path, body, h.key, h.timestamp, h.nonce, h.signature);
  }
  SignedHeaders Sign(int64_t ts, const std::string& nonce, const std::string& body = "{}",
                     const std::string& path = "/list", const std::string& key = "") {
    // The public key is claimed even when another private key signs, so that case reaches the
    // signature check instead of ending as an unknown key. An empty key argument means the
    // registered one.
    return SignRequest(pub, key.empty() ? priv : key, "POST", path, body, ts, nonce);
  }
};

TEST_F(Verifier, RefusesEachKindOfBadRequest) {
  // Body and path here are what is sent. They may differ from what was signed, which is how
  // tampering is staged.
  struct Case {
    const char* what;
    SignedHeaders h;
    std::string body, path;
    SignatureVerdict want;
  };
  SignedHeaders unknown = Sign(kNow, "nonce-unknown");
  unknown.key = "00000000000000000000000000000000";
  SignedHeaders noSig = Sign(kNow, "nonce-nosig");
  noSig.signature.clear();
  SignedHeaders flipped = Sign(kNow, "nonce-flipped");
  // Picks a digit sure to differ: 'a' becomes 'b', anything else becomes 'a'.
  flipped.signature[10] = flipped.signature[10] == 'a' ? 'b' : 'a';
  SignedHeaders upper = Sign(kNow, "nonce-upper");
  // The same digest value in other letters: the signature is matched as lower-case text, not as a
  // number.
  for (char& c : upper.signature) c = static_cast<char>(std::toupper(c));
  SignedHeaders shortSig = Sign(kNow, "nonce-short");
  shortSig.signature.pop_back();
  const Case cases[] = {
      {"fresh", Sign(kNow, "nonce-ok-1"), "{}", "/list", SignatureVerdict::Ok},
      {"edge of the past", Sign(kNow - 300, "nonce-ok-2"), "{}", "/list", SignatureVerdict::Ok},
      {"edge of the future", Sign(kNow + 300, "nonce-ok-3"), "{}", "/list", SignatureVerdict::Ok},
      {"unknown key", unknown, "{}", "/list", SignatureVerdict::UnknownKey},
      {"no signature", noSig, "{}", "/list", SignatureVerdict::Missing},
      {"short nonce", Sign(kNow, "short"), "{}", "/list", SignatureVerdict::Missing},
      {"nonce with a newline", Sign(kNow, "nonce\nnewline"), "{}", "/list", SignatureVerdict::Missing},
      {"other private key", Sign(kNow, "nonce-other", "{}", "/list", std::string(32, 'f')), "{}", "/list",
       SignatureVerdict::BadSignature},
      {"flipped digit", flipped, "{}", "/list", SignatureVerdict::BadSignature},
      {"upper case", upper, "{}", "/list", SignatureVerdict::BadSignature},
      {"short signature", shortSig, "{}", "/list", SignatureVerdict::BadSignature},
      {"body changed", Sign(kNow, "nonce-body"), "{\"x\":1}", "/list", SignatureVerdict::BadSignature},
      {"path changed", Sign(kNow, "nonce-path"), "{}", "/save", SignatureVerdict::BadSignature},
      {"too old", Sign(kNow - 301, "nonce-old"), "{}", "/list", SignatureVerdict::StaleTimestamp},
      {"too new", Sign(kNow + 301, "nonce-new"), "{}", "/list", SignatureVerdict::StaleTimestamp},
      {"replayed", Sign(kNow, "nonce-ok-1"), "{}", "/list", SignatureVerdict::ReplayedNonce},
  };
  // Row order matters, because the last row is a replay only after the first has been accepted.
  // The other rows use nonces of their own, so no earlier row can turn their verdict into a
  // replay.
  for (const Case& c : cases) EXPECT_EQ(Send(c.h, c.body, c.path), c.want) << c.what;
}

TEST_F(Verifier, TimestampMustBePlainDigits) {
  int n = 0;
  for (const char* ts : {"17e8", "+1700000000", " 1700000000", "1700000000.5", "99999999999999999999"}) {
    SignedHeaders h = Sign(kNow, "nonce-ts-" + std::to_string(++n));
    h.timestamp = ts;
    // Signed again over the altered text, so the signature matches and only the timestamp's form
    // can cause the refusal. A lenient parser would read "17e8" as 1700000000, and the twenty
    // digits overflow 64 bits.
    h.signature = HmacSha256Hex(priv, StringToSign("POST", "/list", ts, h.nonce, "{}"));
    EXPECT_EQ(Send(h), SignatureVerdict::StaleTimestamp) << ts;
  }
}

TEST_F(Verifier, ANonceIsRefusedWhileItsTimestampIsAcceptable) {
  SignedHeaders h = Sign(kNow, "nonce-window");
  EXPECT_EQ(Send(h), SignatureVerdict::Ok);
  // The request is now 299 seconds old, still within the 300 allowed, so only the remembered nonce
  // stops it.
  clock.Advance(299 * 1000);
  EXPECT_EQ(Send(h), SignatureVerdict::ReplayedNonce);
  // The same nonce with a new timestamp is a new request signed by the key holder.
  clock.Advance(2 * 1000);
  // At 301 seconds the timestamp alone refuses it, so the nonce need not be remembered for that
  // request any longer.
  EXPECT_EQ(Send(h), SignatureVerdict::StaleTimestamp);
  EXPECT_EQ(Send(Sign(kNow + 301, "nonce-window")), SignatureVerdict::Ok);
  EXPECT_EQ(Send(Sign(kNow + 301, "nonce-window")), SignatureVerdict::ReplayedNonce);
}

}  // namespace
