// What a client can take of kelvara-backend and kelvara-social, both real and on loopback: slow
// and idle connections hold no worker, a request has a deadline, open connections are capped,
// header values reach the handlers as they came, and a sign-out ends the token at the backend too.
#include <gtest/gtest.h>
#include <httplib.h>
#undef DELETE

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "backend/BackendServer.h"
#include "backend/SqliteStorage.h"
#include "platform/backend/RequestSigning.h"
#include "support/FreePort.h"
#include "support/LiveSocial.h"
#include "support/RawConnection.h"
#include "support/TempDir.h"

namespace {

using kel::testing::RawConnection;
using nlohmann::json;
using namespace std::chrono_literals;

// j[key] when j is an object holding it, else null: an answer is read without trusting its shape.
json At(const json& j, const char* key) { return j.is_object() && j.contains(key) ? j[key] : json(); }

const std::string kPub = "5be0c2d7a91f4e38b6d0a7c3e1f29b84";
const std::string kPriv = "a4f17c9e02b84d6fa1e35c70d9b2e846";

// The two services as deployed: the backend asks the social service whose token a save carries,
// and the social service tells the backend of every sign-out. Each runs with its default worker
// count and the given connection limits.
struct Services {
  explicit Services(svc::ConnectionLimits limits = {})
      : backendPort(kel::testing::FreeLoopbackPort(SOCK_STREAM)),
        social(social_test::MakeTempDir("web-limits"), SocialConfig(limits, backendPort)),
        dir(kel::testing::MakeTempDir("kelvara-web-limits")) {
    if (!social.started || backendPort == 0 || dir.empty()) return;
    backend::BackendConfig c;
    c.port = static_cast<uint16_t>(backendPort);
    c.keys = {{kPub, kPriv}};
    c.connections = limits;
    storage = std::make_unique<backend::SqliteStorage>(dir + "/backend.sqlite");
    players = std::make_unique<backend::HttpPlayerVerifier>(social.url(), c.tokenCacheSeconds, clock);
    server = std::make_unique<backend::BackendServer>(c, *storage, *players, clock);
    std::string error;
    started = server->Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread = std::thread([this] { server->Run(); });
  }
  ~Services() {
    if (server) server->Stop();
    if (thread.joinable()) thread.join();
    server.reset();
    players.reset();
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static social::SocialConfig SocialConfig(svc::ConnectionLimits limits, int backendPort) {
    social::SocialConfig c;
    c.connections = limits;
    c.tokenEndedHooks = {"http://127.0.0.1:" + std::to_string(backendPort) + "/token-ended"};
    return c;
  }

  // A signed call to the backend as it goes on the wire; `extraHeaders` lines end in CRLF.
  static std::string SignedCall(const std::string& path, const std::string& body,
                                const std::string& extraHeaders = "") {
    const int64_t now = backend::SystemClock().NowMs() / 1000;
    const eng::SignedHeaders h = eng::SignRequest(kPub, kPriv, "POST", path, body, now, eng::RandomNonce());
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + eng::kKeyHeader + ": " + h.key + "\r\n" +
           eng::kTimestampHeader + ": " + h.timestamp + "\r\n" + eng::kNonceHeader + ": " + h.nonce + "\r\n" +
           eng::kSignatureHeader + ": " + h.signature + "\r\n" + extraHeaders +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  }
  static std::string Save(const std::string& playerId, int points, const std::string& token,
                          const std::string& extraHeaders = "") {
    const json body = {{"table", "highscores"}, {"playername", "Player"}, {"playerid", playerId},
                       {"points", points},      {"source", "kelvara"},    {"fields", json::object()}};
    return SignedCall("/save", body.dump(),
                      std::string(eng::kAccessTokenHeader) + ": " + token + "\r\n" + extraHeaders);
  }
  // The player's record on the backend's board, or null.
  json Record(const std::string& playerId) {
    RawConnection c(backendPort);
    c.Send(SignedCall("/list",
                      json{{"table", "highscores"}, {"source", "kelvara"}, {"playerid", playerId}}.dump()));
    const json records = At(json::parse(c.Read().body, nullptr, false), "records");
    return records.is_array() && !records.empty() ? records[0] : json();
  }
  // One call on a connection of its own.
  RawConnection::Answer Call(int port, const std::string& request) {
    RawConnection c(port);
    c.Send(request);
    return c.Read();
  }

  int backendPort;
  social_test::LiveSocial social;
  std::string dir;
  backend::SystemClock clock;  // the signatures are made with the system's
  std::unique_ptr<backend::SqliteStorage> storage;
  std::unique_ptr<backend::HttpPlayerVerifier> players;
  std::unique_ptr<backend::BackendServer> server;
  std::thread thread;
  bool started = false;  // both are serving
};

std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

// An unsigned call as it goes on the wire; `headers` lines end in CRLF.
std::string PlainCall(const std::string& method, const std::string& path, const std::string& headers,
                      const std::string& body = "") {
  std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
  if (method != "GET")
    out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

// Sends its text a byte at a time on each connection, one byte per connection every `every`, from
// a thread of its own until it is destroyed. A connection the service has closed is passed over.
class Trickle {
 public:
  Trickle(std::vector<RawConnection*> to, std::string text, std::chrono::milliseconds every)
      : to_(std::move(to)), text_(std::move(text)), thread_([this, every] {
          std::unique_lock<std::mutex> lock(mutex_);
          for (size_t i = 0; i < text_.size() && !stop_; ++i) {
            for (RawConnection* c : to_) c->Send(std::string_view(text_).substr(i, 1));
            ++rounds_;
            changed_.notify_all();
            changed_.wait_for(lock, every, [this] { return stop_; });
          }
        }) {}
  ~Trickle() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Until every connection has had `n` bytes.
  void WaitRounds(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return rounds_ >= n || stop_; });
  }

 private:
  std::vector<RawConnection*> to_;
  const std::string text_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t rounds_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: it reads the members above
};

// ---------------------------------------------------------------------------------------------------
// The connection limits, the same on both services.

enum class Which { Backend, Social };

class WebLimits : public ::testing::TestWithParam<Which> {
 protected:
  void Start(svc::ConnectionLimits limits = {}) {
    services = std::make_unique<Services>(limits);
    ASSERT_TRUE(services->started);
  }
  int Port() const {
    return GetParam() == Which::Backend ? services->backendPort : services->social.server.port();
  }
  // A call the service answers 200: a signed list on the backend, a sign-in on the social service.
  std::string Honest() const {
    if (GetParam() == Which::Backend)
      return Services::SignedCall("/list", json{{"table", "highscores"}, {"source", "kelvara"}}.dump());
    return PlainCall("POST", "/login", "", json{{"name", "Kiran Bose"}}.dump());
  }
  // One honest call on the connection, answered 200 within a few seconds.
  void ExpectServed(RawConnection& c, const char* what) {
    ASSERT_TRUE(c.Send(Honest())) << what;
    const RawConnection::Answer a = c.Read(3000);
    EXPECT_EQ(a.status(), 200) << what << ": " << (a.head.empty() ? "no answer" : a.head);
  }
  // The service's own refusal: the status, the service's error body, and the connection closed.
  void ExpectRefused(RawConnection& c, int status, const char* what) {
    const RawConnection::Answer a = c.Read(6000);
    EXPECT_EQ(a.status(), status) << what << ": " << (a.head.empty() ? "no answer" : a.head);
    EXPECT_NE(a.head.find("Connection: close"), std::string::npos) << what << ": " << a.head;
    const json body = json::parse(a.body, nullptr, false);
    if (GetParam() == Which::Backend) {
      const int code = status == 408 ? 109 : status == 503 ? 502 : 108;
      EXPECT_EQ(At(body, "errorcode"), code) << what << ": " << a.body;
      EXPECT_EQ(At(body, "success"), false) << what;
    } else {
      const char* type = status == 408 ? "timeout" : status == 503 ? "busy" : "invalid_request";
      EXPECT_EQ(At(At(body, "error"), "type"), type) << what << ": " << a.body;
    }
    EXPECT_TRUE(c.Closed(3000)) << what << ": the connection stayed open";
  }

  std::unique_ptr<Services> services;
};

std::string From(int n) { return "127.0.0." + std::to_string(n); }

// A hundred clients that each send a byte of their headers every half second hold no worker: the
// honest calls in between are answered at once, and the slow ones are still waited for.
TEST_P(WebLimits, SlowClientsHoldNoWorker) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::unique_ptr<RawConnection>> slow;
  std::vector<RawConnection*> all;
  for (int i = 0; i < 100; ++i) {
    // From four addresses, each under the default cap per address.
    slow.push_back(std::make_unique<RawConnection>(Port(), From(2 + i % 4).c_str()));
    ASSERT_TRUE(slow.back()->ok()) << i;
    all.push_back(slow.back().get());
  }
  {
    Trickle trickle(all, Honest(), 500ms);
    trickle.WaitRounds(2);
    for (int i = 0; i < 5; ++i) {
      RawConnection honest(Port());
      ASSERT_TRUE(honest.ok());
      ExpectServed(honest, ("honest call " + std::to_string(i)).c_str());
    }
    trickle.WaitRounds(3);
  }
  int open = 0;
  for (auto& c : slow) open += c->Quiet();
  EXPECT_EQ(open, 100) << "slow connections were answered or closed before their deadline";
}

// Forty kept-alive connections that sit idle after their call hold no worker either, and stay
// open for their next call.
TEST_P(WebLimits, IdleKeptAliveConnectionsHoldNoWorker) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<RawConnection>(Port(), From(2 + i % 2).c_str()));
    ASSERT_TRUE(idle.back()->ok()) << i;
    ASSERT_NO_FATAL_FAILURE(ExpectServed(*idle.back(), "a call before going idle"));
  }
  for (int i = 0; i < 3; ++i) {
    RawConnection fresh(Port());
    ASSERT_TRUE(fresh.ok());
    ExpectServed(fresh, "a new client while forty connections sit idle");
  }
  for (auto& c : idle) ExpectServed(*c, "the next call on an idle connection");
}

// A request that is not whole requestTimeoutSeconds after its first byte is answered 408 and its
// connection closed, however steadily its bytes keep coming; one that is whole in time is served.
TEST_P(WebLimits, ARequestNotWholeInTimeIsAnswered408AndClosed) {
  svc::ConnectionLimits limits;
  limits.requestTimeoutSeconds = 1;
  ASSERT_NO_FATAL_FAILURE(Start(limits));
  struct Case {
    const char* what;
    bool callFirst;  // an honest call on the connection before the late one
    std::string atOnce, trickled;
  };
  // The headers of a sign-in whose 64-byte body is still to come.
  const std::string head =
      "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: 64\r\n\r\n";
  const Case cases[] = {
      {"the headers come a byte every 250 ms", false, "", Honest()},
      {"the body comes a byte every 250 ms", false, head, std::string(64, ' ')},
      {"the next request on a kept-alive connection is slow", true, "", Honest()},
  };
  for (const Case& c : cases) {
    RawConnection conn(Port());
    ASSERT_TRUE(conn.ok()) << c.what;
    if (c.callFirst) {
      ASSERT_NO_FATAL_FAILURE(ExpectServed(conn, c.what));
    }
    ASSERT_TRUE(conn.Send(c.atOnce)) << c.what;
    Trickle trickle({&conn}, c.trickled, 250ms);
    ExpectRefused(conn, 408, c.what);
  }
  // In three parts, whole well within the second.
  const std::string whole = Honest();
  RawConnection conn(Port());
  ASSERT_TRUE(conn.ok());
  for (size_t part = 0; part < 3; ++part) {
    if (part > 0) std::this_thread::sleep_for(100ms);
    const size_t at = whole.size() * part / 3, end = whole.size() * (part + 1) / 3;
    ASSERT_TRUE(conn.Send(whole.substr(at, end - at)));
  }
  const RawConnection::Answer a = conn.Read(3000);
  EXPECT_EQ(a.status(), 200) << a.head;
}

// One connection over the cap, per address or in all, is answered 503 and closed; the ones within
// it are served, and a place freed by a close is taken by the next connection.
TEST_P(WebLimits, ConnectionsOverTheCapsAreRefusedUntilOthersClose) {
  svc::ConnectionLimits limits;
  limits.maxConnections = 6;
  limits.maxConnectionsPerAddress = 3;
  ASSERT_NO_FATAL_FAILURE(Start(limits));
  using Held = std::vector<std::unique_ptr<RawConnection>>;
  Held first, second;  // from 127.0.0.1 and 127.0.0.2
  auto hold = [&](Held& held, int from) {
    held.push_back(std::make_unique<RawConnection>(Port(), From(from).c_str()));
    ASSERT_TRUE(held.back()->ok());
  };
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(hold(first, 1));
  {
    RawConnection over(Port(), From(1).c_str());
    ExpectRefused(over, 503, "a fourth connection from one address");
  }
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(hold(second, 2));
  {
    RawConnection over(Port(), From(3).c_str());
    ExpectRefused(over, 503, "a seventh connection in all");
  }
  for (Held* held : {&first, &second})
    for (auto& c : *held) ExpectServed(*c, "a connection within the caps");

  // The service learns of a close a moment after it: the next connection may still find the
  // place taken, and then tries again.
  auto takesTheFreedPlace = [&](Held& held, int from) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto next = std::make_unique<RawConnection>(Port(), From(from).c_str());
      if (!next->ok() || !next->Send(Honest())) continue;
      const RawConnection::Answer a = next->Read(3000);
      if (a.status() == 200) {
        held.push_back(std::move(next));
        return true;
      }
      if (a.status() != 503) {
        ADD_FAILURE() << "answered " << (a.head.empty() ? "nothing" : a.head);
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  first.erase(first.begin());
  EXPECT_TRUE(takesTheFreedPlace(first, 1)) << "the place freed at 127.0.0.1 was never taken";
  second.erase(second.begin());
  EXPECT_TRUE(takesTheFreedPlace(second, 3)) << "the place freed in all was never taken";
}

// A token with "%00" and more after it, or written percent-encoded, is not the token: the handler
// sees the header as it came. A NUL byte anywhere in the headers is a bad request.
TEST_P(WebLimits, HeaderValuesReachTheHandlersAsTheyCame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto who = services->social.SignIn("Nia Das");
  ASSERT_FALSE(who.token.empty());
  std::string encoded;
  for (unsigned char ch : who.token) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", ch);
    encoded += hex;
  }
  const std::string nul(1, '\0');
  // The backend's save, or the social service's token check, with that token and those headers.
  auto call = [&](const std::string& token, const std::string& extra, int points) {
    if (GetParam() == Which::Backend) return Services::Save(who.id, points, token, extra);
    return PlainCall("GET", "/token", Bearer(token) + extra);
  };
  struct Case {
    const char* what;
    std::string token, extra;
    int status;
  };
  const Case cases[] = {
      {"the token as it is", who.token, "", 200},
      {"the token with %00 and more after it", who.token + "%00junk", "", 401},
      {"the token percent-encoded", encoded, "", 401},
      {"a NUL byte inside the token", who.token + nul + "junk", "", 400},
      {"a NUL byte in another header", who.token, "X-Note: a" + nul + "b\r\n", 400},
  };
  int points = 100;
  for (const Case& c : cases) {
    RawConnection conn(Port());
    ASSERT_TRUE(conn.Send(call(c.token, c.extra, points))) << c.what;
    points = 900;  // the refused saves' points, which must never show
    if (c.status == 400) {
      ExpectRefused(conn, 400, c.what);
      continue;
    }
    const RawConnection::Answer a = conn.Read();
    EXPECT_EQ(a.status(), c.status) << c.what << ": " << a.head << "\n" << a.body;
    if (GetParam() == Which::Social && c.status == 200) {
      EXPECT_EQ(At(json::parse(a.body, nullptr, false), "user_id"), who.id);
    }
  }
  if (GetParam() == Which::Backend) {
    EXPECT_EQ(At(services->Record(who.id), "points"), 100);
  }
}

INSTANTIATE_TEST_SUITE_P(, WebLimits, ::testing::Values(Which::Backend, Which::Social),
                         [](const ::testing::TestParamInfo<Which>& p) {
                           return p.param == Which::Backend ? "Backend" : "Social";
                         });

// ---------------------------------------------------------------------------------------------------
// A sign-out ends the token at the backend too, although the backend keeps a token's check for a
// minute.

int StatusOf(Services& s, const std::string& request) { return s.Call(s.backendPort, request).status(); }

TEST(SignOut, TheEndedTokenSavesNoMoreAndTheNextSignInSavesAgain) {
  Services s;
  ASSERT_TRUE(s.started);
  const auto phone = s.social.SignIn("Ravi Kumar");
  const auto tablet = s.social.SignIn("Ravi Kumar");  // the same player on his second device
  ASSERT_FALSE(phone.token.empty());
  ASSERT_EQ(tablet.id, phone.id);
  EXPECT_EQ(StatusOf(s, Services::Save(phone.id, 10, phone.token)), 200);  // the check is kept now
  EXPECT_EQ(StatusOf(s, Services::Save(phone.id, 20, phone.token)), 200);
  EXPECT_EQ(StatusOf(s, Services::Save(phone.id, 30, tablet.token)), 200);

  const RawConnection::Answer out =
      s.Call(s.social.server.port(), PlainCall("POST", "/logout", Bearer(phone.token)));
  ASSERT_EQ(out.status(), 200) << out.head;

  const RawConnection::Answer late = s.Call(s.backendPort, Services::Save(phone.id, 40, phone.token));
  EXPECT_EQ(late.status(), 401) << late.body;
  EXPECT_EQ(At(json::parse(late.body, nullptr, false), "errorcode"), 301) << late.body;
  EXPECT_EQ(At(s.Record(phone.id), "points"), 30);
  // Only that device's token ended.
  EXPECT_EQ(StatusOf(s, Services::Save(phone.id, 50, tablet.token)), 200);
  const auto again = s.social.SignIn("Ravi Kumar");
  EXPECT_EQ(StatusOf(s, Services::Save(phone.id, 60, again.token)), 200);
  EXPECT_EQ(At(s.Record(phone.id), "points"), 60);
}

// Anyone may call /token-ended (it is not signed), so all it may do is make the backend ask the
// social service again: a live token still saves after it. A bad body is a clear 400.
TEST(SignOut, TokenEndedRefusesABadBodyAndEndsNoLiveToken) {
  Services s;
  ASSERT_TRUE(s.started);
  const auto who = s.social.SignIn("Meera Iyer");
  ASSERT_EQ(StatusOf(s, Services::Save(who.id, 10, who.token)), 200);
  auto tokenEnded = [&](const std::string& body) {
    return s.Call(s.backendPort, PlainCall("POST", "/token-ended", "", body));
  };
  struct Case {
    std::string body;
    int status, code;
  };
  const Case cases[] = {
      {"not json", 400, 100},
      {"[\"" + who.token + "\"]", 400, 100},
      {"{}", 400, 101},
      {R"({"access_token": 7})", 400, 102},
      {R"({"access_token": null})", 400, 102},
      {R"({"access_token": "no such token"})", 200, 0},
      {json{{"access_token", who.token}}.dump(), 200, 0},
  };
  for (const Case& c : cases) {
    const RawConnection::Answer a = tokenEnded(c.body);
    EXPECT_EQ(a.status(), c.status) << c.body << ": " << a.body;
    const json j = json::parse(a.body, nullptr, false);
    EXPECT_EQ(At(j, "errorcode"), c.code) << c.body << ": " << a.body;
    EXPECT_EQ(StatusOf(s, Services::Save(who.id, 20, who.token)), 200) << "after " << c.body;
  }
  // Without a body at all.
  const RawConnection::Answer empty = tokenEnded("");
  EXPECT_EQ(empty.status(), 400) << empty.body;
  EXPECT_EQ(StatusOf(s, Services::Save(who.id, 30, who.token)), 200);
  EXPECT_EQ(At(s.Record(who.id), "points"), 30);
}

}  // namespace
