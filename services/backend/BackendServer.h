#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "backend/BackendConfig.h"
#include "backend/Clock.h"
#include "backend/Leaderboard.h"
#include "backend/PlayerVerifier.h"
#include "backend/Signing.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
namespace svc {
class BufferedHttpServer;
}

namespace backend {

// The social access token of the signed-in player; a save must carry it.
using eng::kAccessTokenHeader;
inline constexpr size_t kMaxBodyBytes = 64 * 1024;

// POST /save, /list and /rank with JSON bodies, every request signed; and POST /token-ended, by which
// the social service says a token has ended (a sign-out), so that the next save with it asks again.
class BackendServer {
 public:
  // `nonces`: where the nonces of signed requests are remembered (shared by several instances);
  // none: in this process's memory.
  BackendServer(const BackendConfig& config, Storage& storage, PlayerVerifier& players, const Clock& clock,
                NonceStore* nonces = nullptr);
  ~BackendServer();
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  bool Start(std::string& error);  // binds; port() is known afterwards
  void Run();                      // serves until Stop()
  void Stop();                     // from any thread, also before Run() has begun
  int port() const { return port_; }

 private:
  enum class Call { Save, List, Rank };
  void Handle(Call call, const httplib::Request& req, httplib::Response& res);
  // A call whose signature was checked.
  void Serve(Call call, const httplib::Request& req, httplib::Response& res);
  void TokenEnded(const httplib::Request& req, httplib::Response& res);

  BackendConfig config_;
  const Clock& clock_;
  PlayerVerifier& players_;
  Leaderboard board_;
  RequestVerifier signatures_;
  std::unique_ptr<svc::BufferedHttpServer> http_;
  int port_ = 0;
  std::atomic<bool> inRun_{false};
  std::atomic<bool> stopRequested_{false};
};

}  // namespace backend
