/*
 * Runs the service's life cycle: Start opens the store, binds the port and registers the routes,
 * Run serves on the calling thread, and Stop ends that from another. Start must succeed before Run
 * or the accessors are of use. A mutex and three flags settle races between Run and Stop, so a
 * stop that arrives early is not lost.
 */
#include "social/SocialServer.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "common/BufferedHttpServer.h"
#include "platform/engine/Log.h"
#include "social/RouteKit.h"

namespace social {

namespace {
// The 413 message in Start states this size in words; change them together.
constexpr size_t kMaxBody = 64 * 1024;

// What the HTTP server answers on its own, before any route: a bad or late request, too many
// connections.
std::string Refusal(int status, const std::string& message) {
  const char* type = status == 408 ? "timeout" : status == 503 ? "busy" : "invalid_request";
  return ErrorBody({status, type, message}).dump();
}
}  // namespace

// Member order matters. `config` comes first because the constructor of `http` reads it, and
// `http` comes after `store` and `ctx` so that it is destroyed before the objects its handlers
// refer to.
struct SocialServer::Impl {
  explicit Impl(SocialConfig c) : config(std::move(c)), http(config.threads, config.connections, Refusal) {}
  SocialConfig config;
  std::unique_ptr<SocialStore> store;
  std::unique_ptr<Context> ctx;
  svc::BufferedHttpServer http;
  // httplib's stop() is lost if it comes before the serving loop has begun: Stop waits for it.
  std::mutex mutex;
  // Both flags are guarded by `mutex`; `finished` is atomic because Stop polls it without the
  // lock.
  bool stopped = false, serving = false;
  std::atomic<bool> finished{false};
};

SocialServer::SocialServer(SocialConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

SocialServer::~SocialServer() { Stop(); }

bool SocialServer::Start(std::string& error) {
  const SocialConfig& c = impl_->config;
  // The store is opened before binding, so a database failure leaves no port taken.
  impl_->store = SocialStore::Open(c.database, error);
  if (!impl_->store) return false;
  svc::BufferedHttpServer& http = impl_->http;
  http.set_payload_max_length(kMaxBody);
  http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    eng::Log::Info("social ", req.method, " ", req.path, " ", res.status);
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A route's own error already has a JSON body and is kept; only bare statuses get one here.
    if (!res.body.empty()) return;
    const HttpError e = res.status == 413 ? HttpError{413, "too_large", "the body is larger than 64 KiB"}
                        : res.status == 404
                            ? NotFound("no such address")
                            : HttpError{res.status, "invalid_request", "the request was refused"};
    Answer(res, ErrorBody(e), res.status);
  });
  const int port = http.Bind(c.listen, c.port);
  if (port <= 0) {
    error = "cannot listen on " + c.listen + ":" + std::to_string(c.port);
    return false;
  }
  // The port actually bound, which differs from the configured one when that is 0.
  port_ = static_cast<uint16_t>(port);
  const std::string host = c.listen.find(':') != std::string::npos ? "[" + c.listen + "]" : c.listen;
  // The context refers to the store but holds its own copy of the settings. It must exist before
  // the routes are added, since they capture it.
  impl_->ctx.reset(new Context{
      *impl_->store, c, c.publicUrl.empty() ? "http://" + host + ":" + std::to_string(port_) : c.publicUrl});
  AddAccountRoutes(http, *impl_->ctx);
  AddGraphRoutes(http, *impl_->ctx);
  AddPublishRoutes(http, *impl_->ctx);
  eng::Log::Info("kelvara-social listening on ", c.listen, ":", port_, ", pictures at ",
                 impl_->ctx->publicUrl);
  return true;
}

void SocialServer::Run() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Covers a Stop that came first and a Start that failed or never ran.
    if (impl_->stopped || !impl_->ctx) return;
    impl_->serving = true;
  }
  impl_->http.listen_after_bind();
  // Releases a Stop that is waiting for a loop that has already ended or never came up.
  impl_->finished = true;
}

void SocialServer::Stop() {
  bool serving;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopped = true;
    serving = impl_->serving;
  }
  // With no Run under way there is nothing to stop, and `stopped` makes a later Run return at
  // once. Otherwise wait until the loop is up or over before calling stop().
  if (!serving) return;
  while (!impl_->http.is_running() && !impl_->finished) std::this_thread::yield();
  impl_->http.stop();
}

// Valid only after a successful Start, which creates the context.
const std::string& SocialServer::publicUrl() const { return impl_->ctx->publicUrl; }

SocialStore& SocialServer::store() { return *impl_->store; }

}  // namespace social
