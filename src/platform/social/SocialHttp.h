#pragma once
#include <cstddef>
#include <string>

namespace eng {

// One blocking HTTP exchange of the social client; runs on CallQueue's worker.
struct HttpAnswer {
  int status = 0;  // 0: no answer came
  std::string body;
  std::string error;  // why no answer came
};

struct HttpCallOptions {
  std::string method = "GET";  // GET, POST or DELETE
  std::string bearerToken;     // sent as Authorization, never in the address
  std::string jsonBody;        // POST only
  size_t maxBytes = 1 << 20;   // a longer answer is a failure
  int connectTimeoutMs = 3000;
  int readTimeoutMs = 10000;
};

// Splits "http://host:port/path?query" into origin and the rest ("/" when there is none); false
// for anything but an http(s) address of printable characters.
bool SplitHttpAddress(const std::string& url, std::string& origin, std::string& pathAndQuery);

HttpAnswer HttpCall(const std::string& url, const HttpCallOptions& options);

}  // namespace eng
