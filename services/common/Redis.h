#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace svc {

// Where a Redis server listens: "HOST:PORT" (the port 6379 when left out).
struct RedisAddress {
  std::string host = "127.0.0.1";
  int port = 6379;
  // Reads "HOST[:PORT]"; empty when it does not read as one.
  static std::optional<RedisAddress> Parse(const std::string& text);
  std::string ToString() const { return host + ":" + std::to_string(port); }
};

// One reply, as Redis sent it.
struct RedisReply {
  enum class Kind { Nil, Integer, String, Status, Array, Error };
  Kind kind = Kind::Nil;
  long long integer = 0;
  std::string text;  // String, Status and Error
  std::vector<RedisReply> elements;

  bool ok() const { return kind != Kind::Error; }
  bool nil() const { return kind == Kind::Nil; }
};

// One connection to Redis, for one thread at a time. A command that fails on the transport (the
// server restarted, the connection dropped) comes back as an Error reply whose text says why, never
// as an exception, and is not sent again (it may have been carried out); the next command connects
// afresh.
class RedisConnection {
 public:
  explicit RedisConnection(RedisAddress address, int timeoutMs = 2000);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // Connected now or on the first command; false and `error()` says why.
  bool Connect();
  const std::string& error() const { return error_; }
  const RedisAddress& address() const { return address_; }

  // Each argument goes as one binary-safe string: nothing in it is parsed as part of the command.
  RedisReply Command(const std::vector<std::string>& args);
  // Several commands in one round trip; one reply each, in order.
  std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);

 private:
  bool Send(const std::vector<std::string>& args);
  std::optional<RedisReply> Read();
  void Drop();

  RedisAddress address_;
  int timeoutMs_;
  redisContext* ctx_ = nullptr;
  std::string error_;
};

}  // namespace svc
