// Several kelvara-backend instances on one PostgreSQL database and one Redis: the boards and the
// nonces they share, a restart that rebuilds the boards, and an instance killed in the middle of
// saves.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "backend/BackendServer.h"
#include "backend/PostgresStorage.h"
#include "backend/RedisBoards.h"
#include "backend/RedisNonces.h"
#include "support/PostgresServer.h"
#include "support/RedisServer.h"
#include "support/SignedHttpHeaders.h"
#include "support/TempDir.h"

using namespace backend;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using kel::testing::Postgres;
using kel::testing::SignedHttpHeaders;

namespace {

const std::string kPub = "7c19d0e45b2af6830d9e1c47a5b2f608";
const std::string kPriv = "e3a8b6f1092d4c75b8e0f2a9c6d14e37";

// "tok-ID" is the access token of player ID.
struct TokenNamesThePlayer : PlayerVerifier {
  PlayerCheck Verify(const std::string& token) override {
    if (token.rfind("tok-", 0) != 0) return {PlayerCheck::Status::Unknown, ""};
    return {PlayerCheck::Status::Ok, token.substr(4)};
  }
};

struct Reply {
  int status = 0;  // 0: no answer
  Json body;
};

// A signed call as the game sends it, on a connection of its own.
Reply Call(int port, const std::string& path, const Json& body, const std::string& token = "",
           const std::string& nonce = "") {
  static std::atomic<int> next{0};
  const std::string text = body.dump();
  const SignedHeaders h = SignRequest(kPub, kPriv, "POST", path, text, SystemClock().NowMs() / 1000,
                                      nonce.empty() ? "redis-test-" + std::to_string(++next) : nonce);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10, 0);
  client.set_connection_timeout(5, 0);
  httplib::Result r = client.Post(path.c_str(), SignedHttpHeaders(h, token), text, "application/json");
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.body = Json::parse(r->body, nullptr, false);
  return out;
}

Json SaveBody(const std::string& id, int64_t points, int64_t delta) {
  return {{"table", "highscores"}, {"source", "kelvara"},
          {"playerid", id},        {"playername", "n-" + id},
          {"points", points},      {"fields", {{"coins", std::to_string(points)}, {"pointsDelta", delta}}}};
}
Json Options(const std::string& mode, const std::string& id = "") {
  Json j = {{"table", "highscores"}, {"source", "kelvara"}, {"mode", mode}, {"perpage", 100}};
  if (!id.empty()) j["playerid"] = id;
  return j;
}

// A database of the test's own on the shared PostgreSQL server.
std::string FreshDatabase() {
  static int next = 0;
  const std::string db = "shared" + std::to_string(++next) + "_" + std::to_string(getpid());
  PGconn* c = PQconnectdb(Postgres().conninfo().c_str());
  PGresult* r = PQexec(c, ("CREATE DATABASE " + db).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  return ok ? Postgres().conninfo() + " dbname=" + db : "";
}

// One kelvara-backend in this process, with the Redis boards and nonces.
class Instance {
 public:
  Instance(const std::string& conninfo, const svc::RedisAddress& redis) {
    storage_ = std::make_unique<PostgresStorage>(conninfo, 4);
    pool_ = std::make_unique<RedisPool>(redis);
    nonces_ = std::make_unique<RedisNonceStore>(*pool_);
    boards_ = std::make_unique<RedisBoards>(*storage_, *pool_, clock_, 0);
    BackendConfig c;
    c.port = 0;
    c.keys = {{kPub, kPriv}};
    c.threads = 4;
    c.leaderboard = "redis";
    c.redis = redis.ToString();
    server_ = std::make_unique<BackendServer>(c, *boards_, players_, clock_, nonces_.get());
    std::string error;
    started = server_->Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread_ = std::thread([this] { server_->Run(); });
  }
  ~Instance() {
    server_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return server_->port(); }
  bool loaded() const { return boards_->loaded(); }
  Storage& store() { return *storage_; }
  bool started = false;

 private:
  SystemClock clock_;
  TokenNamesThePlayer players_;
  std::unique_ptr<PostgresStorage> storage_;
  std::unique_ptr<RedisPool> pool_;
  std::unique_ptr<RedisNonceStore> nonces_;
  std::unique_ptr<RedisBoards> boards_;
  std::unique_ptr<BackendServer> server_;
  std::thread thread_;
};

class SharedBackends : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Postgres().conninfo().empty()) GTEST_SKIP() << "no PostgreSQL server: " << Postgres().why();
    redis_ = std::make_unique<kel::testing::RedisServer>();
    if (!redis_->ready()) GTEST_SKIP() << "no Redis server: " << redis_->why();
    conninfo_ = FreshDatabase();
    ASSERT_FALSE(conninfo_.empty());
  }
  void Start(size_t n) {
    while (instances_.size() < n) {
      instances_.push_back(std::make_unique<Instance>(conninfo_, redis_->address()));
      ASSERT_TRUE(instances_.back()->started);
    }
  }
  int Port(size_t i) const { return instances_.at(i)->port(); }
  // The answers of the store alone (no boards in front), as the service would give them.
  std::string StoreAnswer(const std::string& mode, const std::string& id, bool rank) {
    PostgresStorage store(conninfo_, 1);
    SystemClock clock;
    Leaderboard board(store, clock);
    ListQuery q{"highscores",
                "kelvara",
                id,
                mode == "alltime" ? Mode::AllTime
                : mode == "today" ? Mode::Today
                                  : Mode::Last7Days,
                1,
                100,
                true};
    std::string out;
    if (rank) {
      board.AppendRank(q, out);
    } else {
      out += std::to_string(board.AppendList(q, out));
    }
    return out;
  }
  static std::string Shown(const Reply& r, bool rank) {
    if (!r.body.is_object()) return "no answer";
    if (r.status != 200) return "status " + std::to_string(r.status) + ": " + r.body.dump();
    if (rank) return r.body["record"].dump();
    return r.body["records"].dump() + std::to_string(r.body["total"].get<int64_t>());
  }
  svc::RedisReply Redis(const std::vector<std::string>& command) {
    svc::RedisConnection c(redis_->address());
    return c.Command(command);
  }

  std::unique_ptr<kel::testing::RedisServer> redis_;
  std::string conninfo_;
  std::vector<std::unique_ptr<Instance>> instances_;
};

const char* const kModes[] = {"alltime", "today", "last7days"};

TEST_F(SharedBackends, ASaveOnOneIsRankedAtOnceByTheOther) {
  Start(2);
  // Ties on both boards: "b" and "c" reach 50 points after "a" did; "d" has points but earned
  // nothing today.
  struct Save {
    std::string id;
    int64_t points, delta;
    size_t on;
  };
  for (const Save& s : {Save{"a", 50, 20}, Save{"b", 10, 5}, Save{"c", 50, 20}, Save{"d", 70, 0},
                        Save{"b", 50, 15}, Save{"e", 5, 30}}) {
    ASSERT_EQ(Call(Port(s.on), "/save", SaveBody(s.id, s.points, s.delta), "tok-" + s.id).status, 200)
        << s.id;
    // Seen by the other at once, on every board.
    const size_t other = 1 - s.on;
    const Reply r = Call(Port(other), "/rank", Options("alltime", s.id));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["record"]["points"], s.points) << s.id;
  }
  struct Want {
    std::string mode;
    std::vector<std::string> order;
  };
  for (const Want& w : {Want{"alltime", {"d", "a", "c", "b", "e"}}, Want{"today", {"e", "a", "c", "b"}},
                        Want{"last7days", {"e", "a", "c", "b"}}}) {
    const Reply list = Call(Port(1), "/list", Options(w.mode));
    ASSERT_EQ(list.status, 200);
    std::vector<std::string> ids;
    for (const Json& r : list.body["records"]) ids.push_back(r["playerid"]);
    EXPECT_EQ(ids, w.order) << w.mode;
    // Both instances and the store itself answer the same text.
    EXPECT_EQ(Shown(list, false), Shown(Call(Port(0), "/list", Options(w.mode)), false));
    EXPECT_EQ(Shown(list, false), StoreAnswer(w.mode, "", false)) << w.mode;
    for (const char* id : {"a", "b", "c", "d", "e", "nobody"}) {
      const Reply r = Call(Port(1), "/rank", Options(w.mode, id));
      EXPECT_EQ(Shown(r, true), StoreAnswer(w.mode, id, true)) << w.mode << " " << id;
      const Reply own = Call(Port(0), "/list", Options(w.mode, id));
      EXPECT_EQ(Shown(own, false), StoreAnswer(w.mode, id, false)) << w.mode << " " << id;
    }
  }
}

TEST_F(SharedBackends, ANonceUsedOnOneIsRefusedByTheOtherAndRedisDownRefusesAll) {
  Start(2);
  const Json body = Options("alltime");
  EXPECT_EQ(Call(Port(0), "/list", body, "", "nonce-shared-1").status, 200);
  for (size_t i : {1, 0}) {
    const Reply again = Call(Port(i), "/list", body, "", "nonce-shared-1");
    EXPECT_EQ(again.status, 401) << i;
    EXPECT_EQ(again.body["errorcode"], 204) << i;  // as a replay to the same instance
  }
  // A read's nonce rides with the read to Redis, or alone when the store answers or the body is
  // refused before any read; a replay is refused the same in every case, and a save's replay stores
  // nothing more.
  Json lowest = Options("alltime");
  lowest["highest"] = false;
  Json badMode = Options("alltime");
  badMode["mode"] = "yesterday";
  struct Case {
    std::string path;
    Json body;
    int first;  // the status of the first call
  };
  const Case cases[] = {{"/rank", Options("last7days", "a"), 200},
                        {"/list", Options("today"), 200},
                        {"/list", lowest, 200},
                        {"/list", badMode, 400},
                        {"/save", SaveBody("a", 7, 7), 200}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string nonce = "nonce-case-" + std::to_string(++n);
    EXPECT_EQ(Call(Port(0), c.path, c.body, "tok-a", nonce).status, c.first) << c.path << " " << n;
    for (size_t i : {1, 0}) {
      const Reply again = Call(Port(i), c.path, c.body, "tok-a", nonce);
      EXPECT_EQ(again.status, 401) << c.path << " " << n << " on " << i;
      EXPECT_EQ(again.body["errorcode"], 204) << c.path << " " << n << " on " << i;
      EXPECT_EQ(again.body.value("records", Json()), Json()) << "a refused read answers nothing";
    }
    // The next request on the same connections is checked on its own nonce.
    EXPECT_EQ(Call(Port(1), "/rank", Options("alltime", "a"), "", nonce + "-next").status, 200);
  }
  const Reply a = Call(Port(1), "/rank", Options("alltime", "a"));
  EXPECT_EQ(a.body["record"]["points"], 7);
  EXPECT_EQ(Call(Port(0), "/rank", Options("today", "a")).body["record"]["points"], 7) << "saved once";
  // The key the nonce is kept under expires with the timestamp's window.
  const svc::RedisReply ttl =
      Redis({"PTTL", std::string(RedisNonceStore::kPrefix) + kPub + "\nnonce-shared-1"});
  EXPECT_GT(ttl.integer, 250000);
  EXPECT_LE(ttl.integer, 302000);

  redis_.reset();  // Redis goes down
  for (const std::string path : {"/list", "/rank", "/save"}) {
    const Reply r = Call(Port(1), path,
                         path == "/save"   ? SaveBody("b", 1, 1)
                         : path == "/rank" ? Options("alltime", "a")
                                           : body,
                         "tok-b");
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_EQ(r.body["errorcode"], 503) << path;
  }
  // Nothing was taken unchecked: the store has no record.
  PostgresStorage store(conninfo_, 1);
  EXPECT_FALSE(store.Find("highscores", "kelvara", "b").has_value());
}

// The first page of each board is kept in Redis for the next reads; every save that changes what
// it shows (a place among the first hundred, points, a name, fields) must show at once on the other
// instance, while a save further down leaves the kept pages standing.
TEST_F(SharedBackends, TheFirstPagesFollowEverySaveThatChangesWhatTheyShow) {
  Start(2);
  constexpr int kPlayers = 103;  // three past the hundredth place
  for (int i = 0; i < kPlayers; ++i) {
    const std::string id = "p" + std::to_string(i);
    ASSERT_EQ(Call(Port(0), "/save", SaveBody(id, 2000 - 10 * i, 1000 - 5 * i), "tok-" + id).status, 200);
  }
  const std::string version = RedisBoards::BoardKey("highscores", "kelvara") + ":v";
  auto expectPagesAreTheStores = [&](const std::string& after) {
    for (const char* mode : kModes) {
      // Twice on the reading instance: the second read is the kept page's.
      for (int read = 0; read < 2; ++read)
        EXPECT_EQ(Shown(Call(Port(0), "/list", Options(mode)), false), StoreAnswer(mode, "", false))
            << mode << " after " << after;
    }
  };
  expectPagesAreTheStores("the first saves");
  EXPECT_FALSE(Redis({"KEYS", "kelvara:lb:*:p:*"}).elements.empty()) << "no page is kept";

  struct Step {
    const char* what;
    std::string id, name;
    int64_t points, delta;
    std::string coins;
    bool changesTheTop;
  };
  const Step steps[] = {
      {"a player past the hundredth place gains a little", "p102", "n-p102", 985, 1, "985", false},
      {"a player past the hundredth place climbs to the top", "p101", "n-p101", 5000, 2000, "5000", true},
      {"a player on the page changes only his fields", "p5", "n-p5", 1950, 0, "7", true},
      {"a player on the page changes his name", "p6", "someone else", 1940, 0, "1940", true},
      {"a player on the page falls off it", "p0", "n-p0", 1, 0, "1", true},
      {"a new player goes to the top of today's and the week's boards", "p200", "n-p200", 3, 9000, "3", true},
      {"a player past the hundredth place changes his fields", "p102", "n-p102", 985, 0, "8", false},
  };
  for (const Step& s : steps) {
    const std::string before = Redis({"GET", version}).text;
    Json body = SaveBody(s.id, s.points, s.delta);
    body["playername"] = s.name;
    body["fields"]["coins"] = s.coins;
    ASSERT_EQ(Call(Port(1), "/save", body, "tok-" + s.id).status, 200) << s.what;
    expectPagesAreTheStores(s.what);
    // A save further down keeps the kept pages (else they would be read afresh after every save).
    EXPECT_EQ(Redis({"GET", version}).text != before, s.changesTheTop) << s.what;
  }
}

TEST_F(SharedBackends, RedisEmptiedAndAnInstanceRestartedRebuildsTheBoardsFromStorage) {
  Start(1);
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(Call(Port(0), "/save", SaveBody("p" + std::to_string(i), (i * 7) % 11, i % 4),
                   "tok-p" + std::to_string(i))
                  .status,
              200);
  std::vector<std::string> before;
  for (const char* mode : kModes) before.push_back(Shown(Call(Port(0), "/list", Options(mode)), false));
  ASSERT_EQ(Redis({"FLUSHALL"}).text, "OK");
  // Until an instance starts afresh, the one running answers from the store: still the same.
  for (size_t m = 0; m < 3; ++m)
    EXPECT_EQ(Shown(Call(Port(0), "/list", Options(kModes[m])), false), before[m]) << kModes[m];
  EXPECT_EQ(Shown(Call(Port(0), "/rank", Options("today", "p5")), true), StoreAnswer("today", "p5", true));
  instances_.clear();
  // Two start at once on the empty Redis: one loads, the other waits for it; nothing counts twice.
  auto a = std::async(std::launch::async,
                      [&] { return std::make_unique<Instance>(conninfo_, redis_->address()); });
  auto b = std::async(std::launch::async,
                      [&] { return std::make_unique<Instance>(conninfo_, redis_->address()); });
  instances_.push_back(a.get());
  instances_.push_back(b.get());
  EXPECT_EQ(int(instances_[0]->loaded()) + int(instances_[1]->loaded()), 1);
  for (size_t m = 0; m < 3; ++m)
    for (size_t i : {0, 1}) {
      EXPECT_EQ(Shown(Call(Port(i), "/list", Options(kModes[m])), false), before[m]) << kModes[m];
      EXPECT_EQ(before[m], StoreAnswer(kModes[m], "", false)) << kModes[m];
    }
  // A later start finds the boards there and loads nothing.
  Instance late(conninfo_, redis_->address());
  EXPECT_FALSE(late.loaded());
  EXPECT_EQ(Shown(Call(late.port(), "/list", Options("today")), false), before[1]);
}

// The social service's token check for the backends run as programs: "tok-ID" is player ID's.
struct TokenService {
  TokenService() {
    server.Get("/token", [](const httplib::Request& req, httplib::Response& res) {
      const std::string auth = req.get_header_value("Authorization");
      if (auth.rfind("Bearer tok-", 0) != 0) {
        res.status = 401;
        return;
      }
      res.set_content(Json{{"user_id", auth.substr(11)}}.dump(), "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~TokenService() {
    server.stop();
    thread.join();
  }
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

// kelvara-backend as a program, on the test's PostgreSQL database and Redis.
struct Program {
  Program(const std::string& dir, const std::string& name, const std::string& conninfo,
          const std::string& redis, int socialPort) {
    const std::string cfg = dir + "/" + name + ".json";
    std::ofstream(cfg) << Json{{"storage", "postgres"},
                               {"postgresConninfo", conninfo},
                               {"postgresConnections", 4},
                               {"leaderboard", "redis"},
                               {"redis", redis},
                               {"socialUrl", "http://127.0.0.1:" + std::to_string(socialPort)},
                               {"logLevel", "info"},  // the line that says the port
                               {"keys", Json::array({Json{{"public", kPub}, {"private", kPriv}}})}}
                              .dump();
    std::string why;
    if (!process.Start({KELVARA_BACKEND_BINARY, "--config", cfg, "--port", "0"}, dir + "/" + name + ".log",
                       &why)) {
      ADD_FAILURE() << why;
      return;
    }
    const std::string mark = "listening on 127.0.0.1:";
    for (int i = 0; i < 1500 && port == 0; ++i) {  // generous: a load from the store comes first
      const std::string text = process.StderrText();
      if (size_t at = text.find(mark); at != std::string::npos)
        port = std::atoi(text.c_str() + at + mark.size());
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(port, 0) << process.StderrTail(20);
  }
  kel::testing::ChildProcess process;
  int port = 0;
};

TEST_F(SharedBackends, AnInstanceKilledMidSaveLosesNoAcknowledgedSave) {
  const std::string dir = kel::testing::MakeTempDir("kelvara-backend-kill");
  ASSERT_FALSE(dir.empty());
  TokenService social;
  Program victim(dir, "victim", conninfo_, redis_->addressText(), social.port);
  Program other(dir, "other", conninfo_, redis_->addressText(), social.port);
  ASSERT_GT(victim.port, 0);
  ASSERT_GT(other.port, 0);
  // Four clients save new players in a loop; each save answered 200 is acknowledged.
  std::mutex mutex;
  std::vector<int> acked;
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t)
    clients.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", victim.port);
      client.set_read_timeout(10, 0);
      for (int i = 0; !stop; ++i) {
        const int n = t * 1000000 + i;
        const std::string id = "k" + std::to_string(n), text = SaveBody(id, n % 1000, 1 + n % 3).dump();
        const SignedHeaders h = SignRequest(kPub, kPriv, "POST", "/save", text, SystemClock().NowMs() / 1000,
                                            "kill-test-" + std::to_string(n));
        ++started;
        httplib::Result r = client.Post("/save", SignedHttpHeaders(h, "tok-" + id), text, "application/json");
        if (!r) break;  // the instance is gone
        if (r->status == 200) {
          std::lock_guard<std::mutex> lock(mutex);
          acked.push_back(n);
        }
      }
    });
  for (int i = 0; i < 3000 && started < 400; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(victim.process.pid(), SIGKILL), 0);
  for (std::thread& c : clients) c.join();
  stop = true;
  victim.process.Kill();  // reaped
  ASSERT_GT(acked.size(), 100u);
  // Every acknowledged save is ranked by the other instance, with its points and its day total.
  std::set<int> missing;
  for (int n : acked) {
    const std::string id = "k" + std::to_string(n);
    const Reply all = Call(other.port, "/list", Options("alltime", id));
    const Reply today = Call(other.port, "/list", Options("today", id));
    if (all.status != 200 || all.body["records"].size() != 1 ||
        all.body["records"][0]["points"] != n % 1000 || today.body["records"].size() != 1 ||
        today.body["records"][0]["points"] != 1 + n % 3)
      missing.insert(n);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << acked.size()
                               << " acknowledged saves are not ranked";
  const Reply list = Call(other.port, "/list", Options("alltime"));
  EXPECT_GE(list.body["total"].get<int64_t>(), int64_t(acked.size()));
  other.process.Stop(10, true);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
