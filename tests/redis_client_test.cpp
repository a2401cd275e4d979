/*
 * Checks how server addresses are parsed and how commands and replies pass through a connection.
 * The connection tests start a RedisServer of their own and require ready() before they use its
 * address or port. A lost server is expected to come back as an error reply, so callers look at
 * the reply's kind.
 */
#include <gtest/gtest.h>

#include "common/Redis.h"
#include "support/RedisServer.h"

namespace {

using svc::RedisAddress;
using svc::RedisConnection;
using svc::RedisReply;

TEST(RedisAddress, ReadsHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // A missing port means 6379, the Redis default. An empty host, port 0, a port above 65535 and
  // digits followed by a letter are all refused, and then host and port are not compared.
  for (const Case& c :
       {Case{"127.0.0.1:7000", true, "127.0.0.1", 7000}, Case{"cache.local", true, "cache.local", 6379},
        Case{":7000", false, "", 0}, Case{"h:0", false, "", 0}, Case{"h:70000", false, "", 0},
        Case{"h:12x", false, "", 0}, Case{"", false, "", 0}}) {
    const auto a = RedisAddress::Parse(c.text);
    ASSERT_EQ(a.has_value(), c.ok) << c.text;
    if (a) {
      EXPECT_EQ(a->host, c.host);
      EXPECT_EQ(a->port, c.port);
    }
  }
}

TEST(RedisConnection, CommandsArgumentsAndRepliesSurviveWhole) {
  kel::testing::RedisServer redis;
  ASSERT_TRUE(redis.ready()) << redis.why();
  RedisConnection c(redis.address());
  // A value with spaces, a newline and a NUL byte stays one argument and comes back whole.
  const std::string odd = std::string("a b\r\nSET x 1\0z", 14);
  // The explicit length of 14 counts the NUL and the z after it; without it the string would stop
  // at the NUL.
  EXPECT_EQ(c.Command({"SET", "k", odd}).text, "OK");
  EXPECT_EQ(c.Command({"GET", "k"}).text, odd);
  EXPECT_TRUE(c.Command({"GET", "x"}).nil()) << "the value was parsed as a command";
  const std::vector<RedisReply> r = c.Pipeline(
      {{"ZADD", "z", "5", "p1"}, {"ZADD", "z", "9", "p2"}, {"ZREVRANGE", "z", "0", "-1"}, {"INCR", "k"}});
  // Replies come in command order. ZREVRANGE puts p2 first because 9 beats 5, and INCR fails
  // because k holds text, which must leave the earlier replies intact.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].integer, 1);
  ASSERT_EQ(r[2].kind, RedisReply::Kind::Array);
  ASSERT_EQ(r[2].elements.size(), 2u);
  EXPECT_EQ(r[2].elements[0].text, "p2");
  EXPECT_EQ(r[3].kind, RedisReply::Kind::Error) << "an error reply is kept apart from the others";
}

TEST(RedisConnection, AServerThatIsGoneGivesAnErrorThatNamesIt) {
  int port = 0;
  {
    kel::testing::RedisServer redis;
    ASSERT_TRUE(redis.ready()) << redis.why();
    port = redis.port();
  }
  // The server's scope has ended, so only its port number is left to connect to.
  RedisConnection c({"127.0.0.1", port}, 500);
  const RedisReply r = c.Command({"PING"});
  EXPECT_EQ(r.kind, RedisReply::Kind::Error);
  EXPECT_NE(r.text.find(std::to_string(port)), std::string::npos) << r.text;
  EXPECT_FALSE(c.error().empty());
}

}  // namespace
