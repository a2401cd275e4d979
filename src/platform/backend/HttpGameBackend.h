#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/GameBackend.h"
#include "platform/engine/CallQueue.h"
#include "platform/engine/Ref.h"
#include "platform/web/HttpClient.h"

namespace eng {

class Engine;
struct DeploymentSettings;

// The game backend over HTTP to kelvara-backend: POST /save, /list and /rank with JSON bodies,
// every request signed with the deployment's key pair. Web calls run one at a time on a worker
// thread, in the order they were made, over one kept-alive connection; every answer comes on
// the main loop (CallQueuePump), never from inside the call that asked. Main thread only.
//
// Requests are signed with the system clock plus an offset learned from the Date header of every
// answer, so a phone whose clock is wrong still signs with the server's time. A request refused
// for a stale timestamp is sent once more with the corrected time and a new nonce: that is a
// clock correction, not a retry of a failed call, and happens at most once per call.
//
// A deployment may run several equal backends: the client uses one, and when it cannot be reached
// (no connection: nothing was sent) the same request goes to the next, once round the list. After
// any call left without an answer, the later ones go to the next backend as well.
class HttpGameBackend : public GameBackend, public Lifetime {
 public:
  static constexpr const char* kNotInitialised =
      "the game backend client is not initialised (no endpoint or keys)";

  explicit HttpGameBackend(std::shared_ptr<CallQueue> calls);
  ~HttpGameBackend() override;

  // Adds the pump to the engine and installs a client initialised with the deployment's keys and
  // backends as the game backend; the first backend in use is drawn from the engine's random (see
  // ServerChoice).
  static HttpGameBackend& InstallInto(Engine& engine, const DeploymentSettings& settings);

  // An empty or malformed key or endpoint leaves the client uninitialised: every call then fails.
  // Keys are 32 to 128 lowercase hex digits; the endpoint an http(s) address, optionally with a path.
  void Initialise(const std::string& publicKey, const std::string& privateKey,
                  const std::string& endpoint) override;
  // Several equal backends, `first` in use to begin with. One malformed endpoint leaves the client
  // uninitialised, like an empty list.
  void InitialiseEndpoints(const std::string& publicKey, const std::string& privateKey,
                           const std::vector<std::string>& endpoints, size_t first);
  // The index of the backend the next request goes to.
  size_t EndpointInUse() const;
  bool Initialised() const override { return target_ != nullptr; }
  void Save(const BackendRecord& record, const std::string& accessToken, BackendSaveCallback cb) override;
  void List(const BackendOptions& options, BackendListCallback cb) override;
  void Rank(const BackendOptions& options, BackendRankCallback cb) override;

  // Seconds added to the system clock when signing. Learned from answers; setting it stands for
  // a device whose clock is wrong.
  int64_t ClockOffsetSeconds() const;
  void SetClockOffsetSeconds(int64_t seconds);

  const std::shared_ptr<CallQueue>& calls() const { return calls_; }

  // Where and how requests go; fixed by Initialise.
  struct Endpoint {
    std::string origin;    // scheme, host and port
    std::string basePath;  // the endpoint's path, without a trailing '/'
  };
  struct Target {
    std::string publicKey, privateKey;  // the private key is never logged
    std::vector<Endpoint> endpoints;    // equal backends, at least one
  };
  // The connection and the learned clock offset, shared with the worker.
  struct Wire;
  // One exchange as the worker saw it.
  using Answer = HttpAnswer;

 private:
  void Call(const std::string& path, std::string body, std::string accessToken,
            std::function<void(const Answer&)> done);

  std::shared_ptr<CallQueue> calls_;
  std::shared_ptr<Wire> wire_;
  std::shared_ptr<const Target> target_;
};

struct HttpGameBackend::Wire {
  std::atomic<int64_t> offsetSeconds{0};
  std::atomic<size_t> endpoint{0};  // the index of the backend in use
  int connectTimeoutMs = 3000;
  int readTimeoutMs = 10000;
  // Worker thread only.
  std::shared_ptr<HttpConnection> connection;
};

// Unix seconds of an HTTP date (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete
// RFC 850 and asctime forms), or nullopt when the text is not one.
std::optional<int64_t> ParseHttpDate(std::string_view text);

// The response part of an answer: success only for a 2xx answer whose JSON body says so;
// errorcode and message from the body, else the HTTP status and a message that says what failed
// (a body nested deeper than kMaxAnswerDepth is refused like one that is not JSON).
// `json` receives the parsed body when it is a JSON object.
BackendResponse BackendResponseOf(const HttpGameBackend::Answer& answer, BackendRecord* json = nullptr);

}  // namespace eng
