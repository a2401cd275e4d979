#pragma once
// The headers of a signed call to kelvara-backend as httplib sends them, with the player's access
// token when there is one: the tests that call the service by hand sign the way the game does.
#include <httplib.h>
// httplib pulls in <arpa/nameser.h>, whose DELETE macro would eat GraphMethod::DELETE.
#undef DELETE

#include <string>

#include "platform/backend/RequestSigning.h"

namespace kel::testing {

inline httplib::Headers SignedHttpHeaders(const eng::SignedHeaders& h, const std::string& token = "") {
  httplib::Headers headers = {{eng::kKeyHeader, h.key},
                              {eng::kTimestampHeader, h.timestamp},
                              {eng::kNonceHeader, h.nonce},
                              {eng::kSignatureHeader, h.signature}};
  if (!token.empty()) headers.emplace(eng::kAccessTokenHeader, token);
  return headers;
}

}  // namespace kel::testing
