#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/CallQueue.h"
#include "platform/engine/Ref.h"

namespace httplib {
class Client;
}

namespace eng {

// What the web clients (game backend, social) hand back from one exchange.
struct HttpAnswer {
  int status = 0;  // 0: no answer came
  std::string body;
  std::string error;  // why no answer came
};

// Splits "http://host:port/path?query" into origin and the rest ("/" when there is none); false
// for anything but an http(s) address of printable characters.
bool SplitHttpAddress(const std::string& url, std::string& origin, std::string& pathAndQuery);

struct HttpRequest {
  std::string method = "GET";  // GET, POST or DELETE
  std::string path;            // with the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string jsonBody;       // POST only
  size_t maxBytes = 1 << 20;  // a longer answer is not taken
};

// One exchange as the wire saw it; the caller words its failures.
struct HttpReply {
  bool answered = false;
  bool tooLong = false;  // over the request's maxBytes: no body is kept
  std::string failure;   // the transport's reason when nothing was answered
  int status = 0;
  std::string body;
  std::string date;  // the Date header, empty when there is none
};

// A client of one origin with connect and read timeouts. A kept-alive one also sends without
// delay (TCP_NODELAY). Blocking: worker thread only.
class HttpConnection {
 public:
  HttpConnection(const std::string& origin, int connectTimeoutMs, int readTimeoutMs, bool keepAlive);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  const std::string& origin() const { return origin_; }
  bool valid() const;
  HttpReply Send(const HttpRequest& request);

 private:
  std::string origin_;
  std::unique_ptr<httplib::Client> client_;
};

struct HttpCallOptions {
  std::string method = "GET";  // GET, POST or DELETE
  std::string bearerToken;     // sent as Authorization, never in the address
  std::string jsonBody;        // POST only
  size_t maxBytes = 1 << 20;   // a longer answer is a failure
  int connectTimeoutMs = 3000;
  int readTimeoutMs = 10000;
};

// One blocking exchange on a connection of its own.
HttpAnswer HttpCall(const std::string& url, const HttpCallOptions& options);

// Runs `exchange` on the worker of `calls` and hands its answer to `done` on the main loop, unless
// `owner` is gone by then.
template <class Owner>
void PostHttp(CallQueue& calls, Ref<Owner> owner, std::function<HttpAnswer()> exchange,
              std::function<void(const HttpAnswer&)> done) {
  calls.Post(
      [owner, exchange = std::move(exchange), done = std::move(done)]() mutable -> CallQueue::Continuation {
        HttpAnswer answer = exchange();
        return [owner, done = std::move(done), answer = std::move(answer)] {
          if (owner && done) done(answer);
        };
      });
}

}  // namespace eng
