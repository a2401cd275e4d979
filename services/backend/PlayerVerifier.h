#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "backend/Clock.h"

namespace backend {

// Whose social access token is this? Saves are allowed only for that player's id.
struct PlayerCheck {
  enum class Status { Ok, Unknown, Unavailable } status = Status::Unavailable;
  std::string playerid;
};

class PlayerVerifier {
 public:
  virtual ~PlayerVerifier() = default;
  virtual PlayerCheck Verify(const std::string& accessToken) = 0;
  // The social service says the token has ended: whatever is kept of it goes.
  virtual void Forget(const std::string& /*accessToken*/) {}
};

// Asks the social service: GET {base}/token with "Authorization: Bearer TOKEN" answers 200
// {"user_id": "..."} for a live token, 401 or 404 for an unknown one. Answers are kept for `cacheSeconds`,
// keyed by the token's hash so the cache holds no usable token; an unreachable service is never cached.
// A sign-out the social service reports (Forget) drops the token's answer at once.
class HttpPlayerVerifier : public PlayerVerifier {
 public:
  HttpPlayerVerifier(std::string baseUrl, int cacheSeconds, const Clock& clock);
  PlayerCheck Verify(const std::string& accessToken) override;
  void Forget(const std::string& accessToken) override;

 private:
  PlayerCheck Ask(const std::string& accessToken);
  std::string base_;
  int64_t cacheMs_;
  const Clock& clock_;
  std::mutex mutex_;
  struct Entry {
    PlayerCheck check;
    int64_t expiresMs;
  };
  std::unordered_map<std::string, Entry> cache_;
  uint64_t forgotten_ = 0;  // Forget calls so far
};

}  // namespace backend
