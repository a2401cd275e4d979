/*
 * Makes one blocking HTTP exchange. The address is split into an origin, which the httplib client
 * connects to, and a path with its query, which the request asks for. The outcome lands in an
 * HttpAnswer: a failure leaves status at 0 and fills error, while an HTTP status such as 404
 * counts as an answer and leaves error empty.
 */
#include "platform/social/SocialHttp.h"

#include <httplib.h>

namespace eng {

bool SplitHttpAddress(const std::string& url, std::string& origin, std::string& pathAndQuery) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f) return false;
  const size_t slash = url.find('/', scheme + 3);
  origin = url.substr(0, slash);
  pathAndQuery = slash == std::string::npos ? "/" : url.substr(slash);
  return origin.size() > scheme + 3;
}

HttpAnswer HttpCall(const std::string& url, const HttpCallOptions& o) {
  HttpAnswer out;
  std::string origin, path;
  if (!SplitHttpAddress(url, origin, path)) {
    out.error = "not a web address";
    return out;
  }
  httplib::Client client(origin);
  if (!client.is_valid()) {
    out.error = "not a web address";
    return out;
  }
  // httplib takes seconds and microseconds apart: 3500 ms becomes 3 s and 500000 us.
  client.set_connection_timeout(o.connectTimeoutMs / 1000, (o.connectTimeoutMs % 1000) * 1000);
  client.set_read_timeout(o.readTimeoutMs / 1000, (o.readTimeoutMs % 1000) * 1000);
  client.set_write_timeout(o.readTimeoutMs / 1000, (o.readTimeoutMs % 1000) * 1000);
  httplib::Headers headers;
  if (!o.bearerToken.empty()) headers.emplace("Authorization", "Bearer " + o.bearerToken);
  bool tooLong = false;
  auto receive = [&](const char* data, size_t n) {
    // Checked before appending, so the body never outgrows maxBytes; returning false makes httplib
    // break off the download.
    if (out.body.size() + n > o.maxBytes) {
      tooLong = true;
      return false;
    }
    out.body.append(data, n);
    return true;
  };
  httplib::Result res(nullptr, httplib::Error::Unknown);
  if (o.method == "POST") {
    res = client.Post(path.c_str(), headers, o.jsonBody, "application/json");
    if (res && res->body.size() > o.maxBytes) tooLong = true;
    if (res && !tooLong) out.body = res->body;
  } else if (o.method == "DELETE") {
    res = client.Delete(path.c_str(), headers);
    if (res && res->body.size() > o.maxBytes) tooLong = true;
    if (res && !tooLong) out.body = res->body;
  } else {
    res = client.Get(path.c_str(), headers, receive);
  }
  // Comes before the test of res, because a GET stopped by receive also ends as a failed result
  // and would be reported as no answer.
  if (tooLong) {
    out.body.clear();
    out.error = "the answer is too long";
    return out;
  }
  if (!res) {
    out.error = "no answer from " + origin + " (" + httplib::to_string(res.error()) + ")";
    return out;
  }
  out.status = res->status;
  return out;
}

}  // namespace eng
