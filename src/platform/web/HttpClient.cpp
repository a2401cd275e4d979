/*
 * Sends HTTP requests through httplib and returns outcomes as plain structs. HttpCall splits the
 * address, opens a connection for one request and turns the reply into a body with a status or an
 * error text. HttpConnection can also be kept for several requests to one origin; check valid()
 * before Send. An answer longer than maxBytes is reported as too long, without its body.
 */
#include "platform/web/HttpClient.h"

#include <httplib.h>

namespace eng {

bool SplitHttpAddress(const std::string& url, std::string& origin, std::string& pathAndQuery) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string name = url.substr(0, scheme);
  if (name != "http" && name != "https") return false;
  // Spaces, control characters and non-ASCII bytes are refused anywhere in the address, so such
  // characters must come percent-encoded.
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f) return false;
  const size_t slash = url.find('/', scheme + 3);
  // Without a slash after the scheme, substr takes the whole string as the origin and the path
  // becomes "/".
  origin = url.substr(0, slash);
  pathAndQuery = slash == std::string::npos ? "/" : url.substr(slash);
  return origin.size() > scheme + 3;
}

HttpConnection::HttpConnection(const std::string& origin, int connectTimeoutMs, int readTimeoutMs,
                               bool keepAlive)
    : origin_(origin), client_(std::make_unique<httplib::Client>(origin)) {
  if (!client_->is_valid()) return;
  if (keepAlive) {
    client_->set_tcp_nodelay(true);
    client_->set_keep_alive(true);
  }
  // httplib takes seconds and microseconds: 2500 ms becomes 2 and 500000. Writing shares the read
  // timeout.
  client_->set_connection_timeout(connectTimeoutMs / 1000, (connectTimeoutMs % 1000) * 1000);
  client_->set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
  client_->set_write_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::valid() const { return client_->is_valid(); }

HttpReply HttpConnection::Send(const HttpRequest& q) {
  HttpReply out;
  httplib::Headers headers;
  for (const auto& [name, value] : q.headers) headers.emplace(name, value);
  // Used for GET only: returning false stops the transfer before a piece that would pass maxBytes
  // is stored. POST and DELETE bodies are measured once they are complete.
  auto receive = [&](const char* data, size_t n) {
    if (out.body.size() + n > q.maxBytes) {
      out.tooLong = true;
      return false;
    }
    out.body.append(data, n);
    return true;
  };
  httplib::Result res(nullptr, httplib::Error::Unknown);
  if (q.method == "POST") {
    res = client_->Post(q.path.c_str(), headers, q.jsonBody, "application/json");
    if (res && res->body.size() > q.maxBytes) out.tooLong = true;
    if (res && !out.tooLong) out.body = res->body;
  } else if (q.method == "DELETE") {
    res = client_->Delete(q.path.c_str(), headers);
    if (res && res->body.size() > q.maxBytes) out.tooLong = true;
    if (res && !out.tooLong) out.body = res->body;
  } else {
    res = client_->Get(q.path.c_str(), headers, receive);
  }
  // Tested before res, because a transfer stopped by the receiver also counts as failed in httplib
  // and would be reported as a missing answer.
  if (out.tooLong) {
    out.body.clear();
    return out;
  }
  if (!res) {
    out.failure = httplib::to_string(res.error());
    return out;
  }
  // Any status counts as answered, 404 or 500 included; judging it is left to the caller.
  out.answered = true;
  out.status = res->status;
  out.date = res->get_header_value("Date");
  return out;
}

HttpAnswer HttpCall(const std::string& url, const HttpCallOptions& o) {
  HttpAnswer out;
  std::string origin, path;
  if (!SplitHttpAddress(url, origin, path)) {
    out.error = "not a web address";
    return out;
  }
  HttpConnection connection(origin, o.connectTimeoutMs, o.readTimeoutMs, false);
  if (!connection.valid()) {
    out.error = "not a web address";
    return out;
  }
  HttpRequest request;
  request.method = o.method;
  request.path = path;
  // An empty token sends no Authorization header at all.
  if (!o.bearerToken.empty()) request.headers.emplace_back("Authorization", "Bearer " + o.bearerToken);
  request.jsonBody = o.jsonBody;
  request.maxBytes = o.maxBytes;
  HttpReply reply = connection.Send(request);
  out.body = std::move(reply.body);  // what had come when an answer broke off stays with the error
  if (reply.tooLong) {
    out.error = "the answer is too long";
    return out;
  }
  if (!reply.answered) {
    out.error = "no answer from " + origin + " (" + reply.failure + ")";
    return out;
  }
  out.status = reply.status;
  return out;
}

}  // namespace eng
