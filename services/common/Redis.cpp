/*
 * Talks to Redis through hiredis's blocking calls and turns its replies into plain values. Each
 * exchange goes through Pipeline, which connects if needed, queues the commands with Send, then
 * takes one reply per command with Read. The hiredis context is shared by these steps and is null
 * whenever there is no connection, so Send and Read may run only after Connect has succeeded.
 */
#include "common/Redis.h"

#include <hiredis.h>
#include <sys/time.h>

#include <charconv>

namespace svc {

std::optional<RedisAddress> RedisAddress::Parse(const std::string& text) {
  RedisAddress a;
  const size_t colon = text.rfind(':');
  a.host = text.substr(0, colon);
  if (a.host.empty()) return std::nullopt;
  if (colon != std::string::npos) {
    const std::string port = text.substr(colon + 1);
    int p = 0;
    // Both checks are needed: from_chars stops at the first non-digit without an error, so "6379x"
    // is caught only by `end`, while an empty port ("host:") is caught by `ec`.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) return std::nullopt;
    a.port = p;
  }
  return a;
}

namespace {

// Copies the reply and, by recursion, its nested elements, so the result outlives the hiredis
// object that Read frees.
RedisReply Convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      out.kind = RedisReply::Kind::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_STRING:
      out.kind = RedisReply::Kind::String;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_STATUS:
      out.kind = RedisReply::Kind::Status;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ERROR:
      out.kind = RedisReply::Kind::Error;
      out.text.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = RedisReply::Kind::Array;
      out.elements.reserve(r->elements);
      for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    default:
      // A reply type not listed above also ends up as Nil.
      out.kind = RedisReply::Kind::Nil;
  }
  return out;
}

RedisReply Failure(const std::string& why) {
  RedisReply r;
  r.kind = RedisReply::Kind::Error;
  r.text = why;
  return r;
}

}  // namespace

RedisConnection::RedisConnection(RedisAddress address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs) {}

RedisConnection::~RedisConnection() { Drop(); }

void RedisConnection::Drop() {
  if (ctx_) redisFree(ctx_);
  ctx_ = nullptr;
}

bool RedisConnection::Connect() {
  if (ctx_) return true;
  // Whole seconds and the rest in microseconds: 2500 ms gives 2 s and 500000 us.
  timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
  ctx_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, tv);
  if (!ctx_ || ctx_->err) {
    // The message is built before Drop, which frees the context that holds errstr.
    error_ = "Redis at " + address_.ToString() + ": " + (ctx_ ? ctx_->errstr : "out of memory");
    Drop();
    return false;
  }
  // The connect timeout covers connecting only; this one bounds later reads and writes.
  if (redisSetTimeout(ctx_, tv) != REDIS_OK) {
    error_ = "Redis at " + address_.ToString() + ": cannot set the timeout";
    Drop();
    return false;
  }
  error_.clear();
  return true;
}

bool RedisConnection::Send(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  argv.reserve(args.size());
  lens.reserve(args.size());
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  // Only appends to hiredis's output buffer; the first Read writes it out. The lengths let
  // arguments contain zero bytes.
  if (redisAppendCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lens.data()) != REDIS_OK) {
    error_ = std::string("Redis: ") + ctx_->errstr;
    return false;
  }
  return true;
}

std::optional<RedisReply> RedisConnection::Read() {
  void* raw = nullptr;
  if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) {
    error_ = "Redis at " + address_.ToString() + ": " + (ctx_->err ? ctx_->errstr : "no reply");
    return std::nullopt;
  }
  RedisReply r = Convert(static_cast<redisReply*>(raw));
  freeReplyObject(raw);
  return r;
}

std::vector<RedisReply> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
  if (Connect()) {
    bool good = true;
    for (const auto& c : commands) good = good && Send(c);
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; good && i < commands.size(); ++i) {
      std::optional<RedisReply> r = Read();
      if (!r)
        good = false;
      else
        replies.push_back(std::move(*r));
    }
    if (good) return replies;
    // Whether the server carried the commands out is unknown: nothing is sent again here (an
    // increment would count twice); the next command connects afresh.
    Drop();
  }
  // One failure replaces the whole batch, including replies already read, so the result still has
  // one entry per command. An Error sent by Redis itself stays in its own place and keeps the
  // connection.
  return std::vector<RedisReply>(commands.size(), Failure(error_));
}

RedisReply RedisConnection::Command(const std::vector<std::string>& args) { return Pipeline({args}).front(); }

}  // namespace svc
