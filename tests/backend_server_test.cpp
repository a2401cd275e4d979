// kelvara-backend over HTTP on loopback: the three calls, signing, the player check and bad input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backend/BackendServer.h"
#include "backend/IndexedStorage.h"
#include "backend/SqliteStorage.h"
#include "support/RawConnection.h"
#include "support/SignedHttpHeaders.h"
#include "support/TempDir.h"

using namespace backend;
namespace fs = std::filesystem;
using kel::testing::MakeTempDir;
using kel::testing::SignedHttpHeaders;
using Json = nlohmann::ordered_json;

namespace {

// The fixture's service is given this one pair and every test request is signed with it, so a
// signing refusal comes from what the test itself altered.
const std::string kPub = "7c19d0e45b2af6830d9e1c47a5b2f608";
const std::string kPriv = "e3a8b6f1092d4c75b8e0f2a9c6d14e37";

// The social service's token check, as kelvara-backend calls it.
struct FakeSocial {
  // The port is bound before the thread starts, so url() is valid as soon as the constructor
  // returns and the fixture can hand it to the verifier. The handler runs on the server's own
  // threads: calls and down are atomic for that reason, while tokens has no lock and must stay
  // unchanged once the server runs.
  FakeSocial() {
    server.Get("/token", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the outage branch, so a check that fails with 500 counts as a call too.
      ++calls;
      if (down) {
        res.status = 500;
        return;
      }
      const std::string auth = req.get_header_value("Authorization");
      // rfind with position 0 can only match at the start, which makes it a prefix test. "Bearer "
      // is seven characters, so "Bearer tok-bob" looks up "tok-bob"; a missing or different header
      // falls through to the 401.
      auto it = auth.rfind("Bearer ", 0) == 0 ? tokens.find(auth.substr(7)) : tokens.end();
      if (it == tokens.end()) {
        res.status = 401;
        res.set_content(R"({"error":"invalid_token"})", "application/json");
        return;
      }
      res.set_content(Json{{"user_id", it->second}}.dump(), "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();  // so that stop() cannot come first
  }
  // stop() makes listen_after_bind() return, which lets join() finish. Destroying a std::thread
  // that is still joinable would end the whole test program.
  ~FakeSocial() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  httplib::Server server;
  std::map<std::string, std::string> tokens = {
      {"tok-alice", "alice"}, {"tok-bob", "bob"}, {"tok-carol", "carol"}};
  std::atomic<int> calls{0};
  std::atomic<bool> down{false};
  int port = 0;
  std::thread thread;
};

// What a test sees of an answer. Status stays 0 when the connection failed, and body is a
// discarded value when the answer was not JSON.
struct Reply {
  int status = 0;
  Json body;
  std::string date;
};

class BackendService : public ::testing::Test {
 protected:
  // Builds the service from the bottom up: store, player check, server, serving thread, client. A
  // failed ASSERT returns early but TearDown still runs, so TearDown has to cope with members that
  // were never set.
  void SetUp() override {
    dir_ = MakeTempDir("kelvara-backend-http");
    ASSERT_FALSE(dir_.empty());
    storage_ = std::make_unique<SqliteStorage>(dir_ + "/b.sqlite");
    // 60 is how many seconds a good token answer is remembered, measured on clock_; the token test
    // steps 61 seconds forward to get past it.
    players_ = std::make_unique<HttpPlayerVerifier>(social_.url(), 60, clock_);
    BackendConfig c;
    // Port 0 lets the system choose a free port, so test processes can run side by side. The real
    // number is read from port() after Start().
    c.port = 0;
    c.keys = {{kPub, kPriv}};
    c.tables = {"highscores", "weekly"};
    c.threads = 4;
    server_ = std::make_unique<BackendServer>(c, *storage_, *players_, clock_);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(10, 0);
  }
  // Takes things down in reverse: the client's connection goes first, Stop() lets Run() return,
  // and only after the join are the server and then its store destroyed. Tests that stop the
  // server themselves reach this with thread_ already joined, so Stop() is called a second time
  // and the join is skipped.
  void TearDown() override {
    client_.reset();
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    storage_.reset();
    // The error_code form keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A request as the game sends it: signed with the clock the service reads.
  Reply Post(const std::string& path, const std::string& body, const std::string& token = "",
             std::function<void(SignedHeaders&)> tamper = nullptr) {
    // The timestamp is in seconds and comes from clock_, so a request stays fresh however far a
    // test moves the time. The counter gives each request its own nonce; a repeated one would be
    // refused with 204.
    SignedHeaders h = SignRequest(kPub, kPriv, "POST", path, body, clock_.NowMs() / 1000,
                                  "test-nonce-" + std::to_string(++nonce_));
    // Runs after signing, so changing a header here leaves the old signature in place. A callback
    // that wants a valid signature over its changed values must compute it again.
    if (tamper) tamper(h);
    httplib::Result r = client_->Post(path.c_str(), SignedHttpHeaders(h, token), body, "application/json");
    Reply out;
    if (!r) {
      ADD_FAILURE() << "no answer to " << path << ": " << httplib::to_string(r.error());
      return out;
    }
    out.status = r->status;
    // With exceptions off, a bad answer gives a discarded value instead of a throw, and the
    // is_object() check below reports it with the raw text.
    out.body = Json::parse(r->body, nullptr, false);
    out.date = r->get_header_value("Date");
    EXPECT_TRUE(out.body.is_object()) << path << " answered " << r->status << " " << r->body;
    if (out.body.is_object()) {
      // These checks run for each answer that comes through Post, so every test also confirms the
      // common envelope, and that success is true exactly when the status is 200.
      EXPECT_TRUE(out.body.contains("success") && out.body.contains("errorcode") &&
                  out.body.contains("message"));
      EXPECT_EQ(out.body.value("success", false), r->status == 200);
    }
    return out;
  }
  // For bodies that are valid JSON. A std::string picks the other overload and is sent byte for
  // byte, which is what malformed bodies and signatures over a fixed text need.
  Reply Post(const std::string& path, const Json& body, const std::string& token = "") {
    return Post(path, body.dump(), token);
  }

  static Json Save(const std::string& id, int64_t points, Json fields = Json::object()) {
    return Json{{"table", "highscores"}, {"playername", "Name " + id}, {"playerid", id},
                {"points", points},      {"source", "kelvara"},        {"fields", fields}};
  }
  // Extra keys are assigned over the defaults, so {"table", "weekly"} replaces "highscores"
  // instead of adding a second table key.
  static Json Options(Json extra = Json::object()) {
    Json o = {{"table", "highscores"}, {"source", "kelvara"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
    return o;
  }
  // Missing records or a missing playerid become an empty list or an empty string, so a wrong
  // answer shows up as a failed comparison of ids.
  static std::vector<std::string> Ids(const Reply& r) {
    std::vector<std::string> out;
    for (const Json& rec : r.body.value("records", Json::array())) out.push_back(rec.value("playerid", ""));
    return out;
  }
  // What the store holds, read around the service.
  int64_t StoredRecords() {
    // Counts the highscores board only. It uses total, not the length of the page, so the page
    // size of 100 does not limit the count.
    return storage_->List(ListQuery{"highscores", "kelvara", "", Mode::AllTime, 1, 100, true}, Period{})
        .total;
  }

  // Starts at the real time and then moves only when a test says so. Members are destroyed in
  // reverse order, so the clock and the fake social service outlive the verifier and server
  // declared below them.
  ManualClock clock_{SystemClock().NowMs()};
  FakeSocial social_;
  std::string dir_;
  std::unique_ptr<SqliteStorage> storage_;
  std::unique_ptr<HttpPlayerVerifier> players_;
  std::unique_ptr<BackendServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int nonce_ = 0;
};

TEST_F(BackendService, SaveThenListAndRankInEveryMode) {
  Json fields = Json::object();
  // Two numbers drive the boards: points is the all-time score, and pointsDelta is what this save
  // adds to the day's total. The delta is taken out before the fields are stored, while a null
  // field is kept as null.
  fields["coins"] = "5000";
  fields["levels"] = "2";
  fields["strikers"] = nullptr;
  fields["pointsDelta"] = 40;
  Reply s = Post("/save", Save("alice", 140, fields), "tok-alice");
  ASSERT_EQ(s.status, 200) << s.body.dump();
  EXPECT_EQ(s.body, Json({{"success", true}, {"errorcode", 0}, {"message", ""}}));
  EXPECT_FALSE(s.date.empty());
  // The saves are a second apart. Alice and carol tie on 140, and alice, who saved first, is
  // expected ahead.
  clock_.Advance(1000);
  ASSERT_EQ(Post("/save", Save("bob", 300, Json{{"coins", "1"}, {"pointsDelta", 10}}), "tok-bob").status,
            200);
  clock_.Advance(1000);
  ASSERT_EQ(Post("/save", Save("carol", 140), "tok-carol").status, 200);

  // Defaults: all time, page 1, 20 a page, highest first.
  Reply all = Post("/list", Options());
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(Ids(all), (std::vector<std::string>{"bob", "alice", "carol"}));
  EXPECT_EQ(all.body["total"], 3);
  const Json& a = all.body["records"][1];
  std::vector<std::string> keys;
  // Collects the keys in the order they were sent, so an added, missing or moved key in a list
  // record fails the comparison.
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"table", "source", "playerid", "playername", "points", "fields",
                                            "rank"}));
  EXPECT_EQ(a["rank"], 2);
  EXPECT_EQ(a["points"], 140);
  EXPECT_EQ(a["playername"], "Name alice");
  EXPECT_EQ(a["fields"].dump(), R"({"coins":"5000","levels":"2","strikers":null})");  // no pointsDelta

  struct Case {
    const char* mode;
    std::vector<std::string> ids;
    std::vector<int64_t> points;
  };
  // All time ranks by points, the other two modes by the sum of the deltas. Bob leads with 300
  // overall, yet alice's 40 beats his 10 for the day, and carol, who sent no delta, is not listed
  // there.
  for (const Case& c :
       {Case{"alltime", {"bob", "alice", "carol"}, {300, 140, 140}},
        Case{"today", {"alice", "bob"}, {40, 10}}, Case{"last7days", {"alice", "bob"}, {40, 10}}}) {
    Reply r = Post("/list", Options({{"mode", c.mode}, {"perpage", 100}}));
    ASSERT_EQ(r.status, 200) << c.mode;
    EXPECT_EQ(Ids(r), c.ids) << c.mode;
    for (size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(r.body["records"][i]["points"], c.points[i]) << c.mode;
    // The rank call's number plus one is the list's number.
    for (size_t i = 0; i < c.ids.size(); ++i) {
      // The rank call counts from zero and the list from one. Alice is rank 2 in the all-time list
      // and i is 1 for her here, so this call must answer 1.
      Reply k = Post("/rank", Options({{"mode", c.mode}, {"playerid", c.ids[i]}}));
      ASSERT_EQ(k.status, 200);
      EXPECT_EQ(k.body["record"]["rank"], int64_t(i)) << c.mode << " " << c.ids[i];
      EXPECT_EQ(k.body["record"]["points"], c.points[i]);
    }
  }
  // Carol earned nothing today: not listed, behind everyone listed.
  Reply k = Post("/rank", Options({{"mode", "today"}, {"playerid", "carol"}}));
  // Two players are listed today, so the zero-based place behind both of them is 2.
  EXPECT_EQ(k.body["record"]["rank"], 2);
  EXPECT_EQ(k.body["record"]["points"], 0);

  // The restore's query: the player's record alone.
  Reply own = Post("/list", Options({{"playerid", "alice"}, {"perpage", 1}, {"highest", true}}));
  EXPECT_EQ(Ids(own), (std::vector<std::string>{"alice"}));
  EXPECT_EQ(own.body["records"][0]["fields"]["coins"], "5000");
  EXPECT_EQ(own.body["total"], 1);

  // Another table is another board.
  Json w = Save("alice", 5);
  w["table"] = "weekly";
  ASSERT_EQ(Post("/save", w, "tok-alice").status, 200);
  Reply weekly = Post("/list", Options({{"table", "weekly"}}));
  EXPECT_EQ(Ids(weekly), (std::vector<std::string>{"alice"}));
  EXPECT_EQ(Post("/list", Options()).body["records"][1]["points"], 140);
}

TEST_F(BackendService, PagesLowestFirstAndThePageCap) {
  // Writes through a Leaderboard on the same store, which fills the board without 120 signed
  // requests and token checks.
  Leaderboard direct(*storage_, clock_);
  for (int i = 0; i < 120; ++i) {
    ScoreRecord r;
    r.table = "highscores";
    r.source = "kelvara";
    r.playerid = "p" + std::to_string(i);
    // Falling scores fix the order: p0 has 1000 and leads, and p119 has 881 and is last, so player
    // pN has place N + 1.
    r.points = 1000 - i;
    direct.Save(r, 0);
  }
  // A page size above the cap is cut to 100 rather than refused, unlike a page size of 0, which is
  // answered with 103. The total still counts all 120.
  Reply capped = Post("/list", Options({{"perpage", 500}}));
  ASSERT_EQ(capped.status, 200);
  EXPECT_EQ(capped.body["records"].size(), 100u);
  EXPECT_EQ(capped.body["total"], 120);
  Reply page2 = Post("/list", Options({{"perpage", 100}, {"page", 2}}));
  ASSERT_EQ(page2.body["records"].size(), 20u);
  // Ranks run on across pages: page 2 skips 100 records, so its first one has rank 101, and that
  // is p100 with 900 points.
  EXPECT_EQ(page2.body["records"][0]["rank"], 101);
  EXPECT_EQ(page2.body["records"][0]["playerid"], "p100");
  // Lowest first turns the numbering round as well: p119, last in the usual order, now has rank 1.
  Reply low = Post("/list", Options({{"perpage", 3}, {"highest", false}}));
  EXPECT_EQ(Ids(low), (std::vector<std::string>{"p119", "p118", "p117"}));
  EXPECT_EQ(low.body["records"][0]["rank"], 1);
  // At the default 20 a page, page 7 skips 6 * 20 = 120 records, which is the whole board. A page
  // past the end is an empty list with the true total, not an error.
  Reply past = Post("/list", Options({{"page", 7}}));
  EXPECT_EQ(past.status, 200);
  EXPECT_TRUE(past.body["records"].empty());
  EXPECT_EQ(past.body["total"], 120);
}

TEST_F(BackendService, PeriodTotalsFollowTheClockAcrossMidnight) {
  // The division drops the part of the day already gone, and adding one gives the start of the
  // next day. At any time on day 20000 the result is the first millisecond of day 20001.
  const int64_t midnight = (clock_.NowMs() / Leaderboard::kDayMs + 1) * Leaderboard::kDayMs;
  // The two saves are only two seconds apart but fall on different days, so "today" must go by the
  // calendar day and not by the last 24 hours.
  clock_.Set(midnight - 1000);
  ASSERT_EQ(Post("/save", Save("alice", 50, Json{{"pointsDelta", 50}}), "tok-alice").status, 200);
  clock_.Set(midnight + 1000);
  ASSERT_EQ(Post("/save", Save("bob", 20, Json{{"pointsDelta", 20}}), "tok-bob").status, 200);
  EXPECT_EQ(Ids(Post("/list", Options({{"mode", "today"}}))), (std::vector<std::string>{"bob"}));
  EXPECT_EQ(Ids(Post("/list", Options({{"mode", "last7days"}}))), (std::vector<std::string>{"alice", "bob"}));
  // The seven days are the current one and the six before it. Bob's day is midnight's own and is
  // just inside; alice's is the day before and has dropped out.
  clock_.Set(midnight + 6 * Leaderboard::kDayMs);  // alice's day is now the eighth
  EXPECT_EQ(Ids(Post("/list", Options({{"mode", "last7days"}}))), (std::vector<std::string>{"bob"}));
  Reply r = Post("/rank", Options({{"mode", "last7days"}, {"playerid", "alice"}}));
  // Bob is the only one listed, so alice stands behind him at zero-based place 1 with nothing
  // earned in the period.
  EXPECT_EQ(r.body["record"]["rank"], 1);
  EXPECT_EQ(r.body["record"]["points"], 0);
}

TEST_F(BackendService, RefusesEveryBadlySignedRequestAndStoresNothing) {
  // The tampering lambdas sign this same string again, so it must be exactly the text that is
  // sent.
  const std::string body = Save("alice", 10).dump();
  struct Case {
    const char* what;
    std::function<void(SignedHeaders&)> tamper;
    int code;
  };
  // Each case has one fault, so the code tells which check caught it. The two timestamp cases are
  // signed again for that reason: with the old signature they would be wrong in two ways.
  const Case cases[] = {
      {"unknown key", [](SignedHeaders& h) { h.key = std::string(32, '0'); }, 201},
      {"no key", [](SignedHeaders& h) { h.key.clear(); }, 200},
      {"bad signature", [](SignedHeaders& h) { h.signature = HmacSha256Hex("other", "x"); }, 202},
      {"stale",
       [&](SignedHeaders& h) {
         h.timestamp = std::to_string(clock_.NowMs() / 1000 - 301);
         h.signature = HmacSha256Hex(kPriv, StringToSign("POST", "/save", h.timestamp, h.nonce, body));
       },
       203},
      {"from the future",
       [&](SignedHeaders& h) {
         h.timestamp = std::to_string(clock_.NowMs() / 1000 + 301);
         h.signature = HmacSha256Hex(kPriv, StringToSign("POST", "/save", h.timestamp, h.nonce, body));
       },
       203},
      {"signed for another call",
       [&](SignedHeaders& h) {
         // The key and the body are right but the signature covers /list, which shows that the
         // path is part of what is signed.
         h.signature = HmacSha256Hex(kPriv, StringToSign("POST", "/list", h.timestamp, h.nonce, body));
       },
       202},
  };
  for (const Case& c : cases) {
    Reply r = Post("/save", body, "tok-alice", c.tamper);
    EXPECT_EQ(r.status, 401) << c.what;
    EXPECT_EQ(r.body.value("errorcode", -1), c.code) << c.what;
    EXPECT_FALSE(r.date.empty()) << c.what;  // how a device with a wrong clock learns the offset
  }
  // The fake service was never asked, so a badly signed request costs no call to it.
  EXPECT_EQ(social_.calls, 0);  // refused before the player check
  EXPECT_EQ(StoredRecords(), 0);

  // A replay of a good request.
  std::string nonce;
  // Changes nothing and only notes the nonce of a request that is accepted, for the replay below.
  auto keep = [&](SignedHeaders& h) { nonce = h.nonce; };
  ASSERT_EQ(Post("/save", body, "tok-alice", keep).status, 200);
  const std::string again = Save("alice", 99).dump();
  // The replay has a new body and a correct signature over it, so the used nonce is its only
  // fault. The score must still be 10 afterwards, not 99.
  Reply replay = Post("/save", again, "tok-alice", [&](SignedHeaders& h) {
    h.nonce = nonce;
    h.signature = HmacSha256Hex(kPriv, StringToSign("POST", "/save", h.timestamp, nonce, again));
  });
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(replay.body.value("errorcode", -1), 204);
  EXPECT_EQ(Post("/list", Options()).body["records"][0]["points"], 10);

  // The signature is checked before the body is read as JSON.
  Reply garbage = Post("/save", "{not json", "tok-alice", [](SignedHeaders& h) { h.signature[0] ^= 1; });
  EXPECT_EQ(garbage.body.value("errorcode", -1), 202);
}

TEST_F(BackendService, ASaveNeedsTheTokenOfThatPlayer) {
  struct Case {
    const char* what;
    std::string token;
    int status, code;
  };
  // Having no known identity is a 401, while a valid token that belongs to someone else is a 403.
  // Bob's token passes the social service and fails only on the playerid in the body.
  for (const Case& c : {Case{"no token", "", 401, 300}, Case{"unknown token", "tok-mallory", 401, 301},
                        Case{"bob's token", "tok-bob", 403, 302}}) {
    Reply r = Post("/save", Save("alice", 10), c.token);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body.value("errorcode", -1), c.code) << c.what;
  }
  // Carol's token has not been used yet. Bob's was just checked, so a remembered answer for it
  // could hide the outage.
  social_.down = true;
  Reply down = Post("/save", Save("carol", 10), "tok-carol");
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body.value("errorcode", -1), 303);
  EXPECT_EQ(StoredRecords(), 0);

  // A failed check is not remembered; a good answer is, for a while.
  social_.down = false;
  // The earlier cases already made calls, so the checks count from here. The first save asks the
  // social service and the second uses the remembered answer, which makes one call.
  const int before = social_.calls;
  ASSERT_EQ(Post("/save", Save("carol", 10), "tok-carol").status, 200);
  ASSERT_EQ(Post("/save", Save("carol", 11), "tok-carol").status, 200);
  EXPECT_EQ(social_.calls, before + 1);
  // One second past the 60 the verifier was given, so the next save has to ask again.
  clock_.Advance(61 * 1000);
  ASSERT_EQ(Post("/save", Save("carol", 12), "tok-carol").status, 200);
  EXPECT_EQ(social_.calls, before + 2);
  // Reads are public.
  EXPECT_EQ(Post("/list", Options()).status, 200);
}

TEST_F(BackendService, BadInputIsAnswered4xxAndStoresNothing) {
  // The helpers take the JSON by value, so each case starts from an unspoiled copy of ok.
  auto with = [](Json j, const char* key, Json v) {
    j[key] = std::move(v);
    return j.dump();
  };
  auto without = [](Json j, const char* key) {
    j.erase(key);
    return j.dump();
  };
  auto withField = [](const char* name, Json v) {
    Json j = Save("alice", 10);
    j["fields"][name] = std::move(v);
    return j.dump();
  };
  Json many = Save("alice", 10);
  // Save() starts with no fields, so the body has exactly 33 of them and is otherwise valid.
  for (int i = 0; i < 33; ++i) many["fields"]["f" + std::to_string(i)] = "x";
  const Json ok = Save("alice", 10);
  // The expected codes sort the faults: 100 for a body that is not a JSON object, 101 for a
  // missing key, 102 for a wrong type, 103 for a value out of range, 104 for too many fields, 106
  // for an unknown table and 107 for an unknown mode.
  struct Case {
    const char* what;
    std::string path, body;
    int code;
  };
  // 1 << 60 fits in 64 bits, so it is a whole number that is too large: 103. The 30-digit number
  // does not fit, the parser turns it into floating point, and it is refused as a wrong type: 102.
  // The length cases go one byte over their limit.
  const Case cases[] = {
      {"malformed JSON", "/save", "{\"table\":", 100},
      {"not an object", "/save", "[1,2]", 100},
      {"empty body", "/list", "", 100},
      {"no table", "/save", without(ok, "table"), 101},
      {"no source", "/save", without(ok, "source"), 101},
      {"no playerid", "/save", without(ok, "playerid"), 101},
      {"no playername", "/save", without(ok, "playername"), 101},
      {"no points", "/save", without(ok, "points"), 101},
      {"points as text", "/save", with(ok, "points", "10"), 102},
      {"points not whole", "/save", with(ok, "points", 10.5), 102},
      {"negative points", "/save", with(ok, "points", -1), 103},
      {"points too large", "/save", with(ok, "points", uint64_t(1) << 60), 103},
      {"points beyond 64 bits", "/save", R"({"table":"highscores","source":"kelvara","playerid":"alice",
        "playername":"a","points":123456789012345678901234567890})",
       102},
      {"name as number", "/save", with(ok, "playername", 5), 102},
      {"name too long", "/save", with(ok, "playername", std::string(kMaxNameBytes + 1, 'n')), 103},
      {"empty playerid", "/save", with(ok, "playerid", ""), 103},
      {"fields a list", "/save", with(ok, "fields", Json::array()), 102},
      {"negative pointsDelta", "/save", withField("pointsDelta", -5), 103},
      {"pointsDelta as text", "/save", withField("pointsDelta", "5"), 102},
      {"field true", "/save", withField("coins", true), 102},
      {"field object", "/save", withField("coins", Json::object()), 102},
      {"field text too long", "/save", withField("strikers", std::string(kMaxFieldTextBytes + 1, '1')), 103},
      {"field name too long", "/save", withField(std::string(kMaxFieldNameBytes + 1, 'k').c_str(), "1"), 103},
      {"too many fields", "/save", many.dump(), 104},
      {"unknown table", "/save", with(ok, "table", "lowscores"), 106},
      {"unknown table, list", "/list", Options({{"table", "nope"}}).dump(), 106},
      {"unknown mode", "/list", Options({{"mode", "yesterday"}}).dump(), 107},
      {"unknown mode, rank", "/rank", Options({{"mode", "weekly"}, {"playerid", "alice"}}).dump(), 107},
      {"mode a number", "/list", Options({{"mode", 1}}).dump(), 102},
      {"page 0", "/list", Options({{"page", 0}}).dump(), 103},
      {"perpage 0", "/list", Options({{"perpage", 0}}).dump(), 103},
      {"highest as text", "/list", Options({{"highest", "yes"}}).dump(), 102},
      {"rank without playerid", "/rank", Options().dump(), 101},
  };
  for (const Case& c : cases) {
    // The token is the right one for alice, so the saves here cannot be refused for the player.
    Reply r = Post(c.path, c.body, "tok-alice");
    EXPECT_GE(r.status, 400) << c.what;
    EXPECT_LT(r.status, 500) << c.what;
    EXPECT_EQ(r.body.value("errorcode", -1), c.code) << c.what << ": " << r.body.dump();
  }
  // Over 64 KiB: refused before any handler runs.
  Json big = Save("alice", 10);
  // The name alone fills the body limit and the other keys push it over. The name is also too long
  // by itself, but the size check comes first, so the answer is 105 and not 103.
  big["playername"] = std::string(kMaxBodyBytes, 'x');
  Reply r = Post("/save", big.dump(), "tok-alice");
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body.value("errorcode", -1), 105);
  EXPECT_EQ(StoredRecords(), 0);

  // Names are whatever the player typed; a zero delta and a null field are fine.
  Json odd = Save("alice", 0, Json{{"strikers", nullptr}, {"pointsDelta", 0}});
  odd["playername"] = "";
  EXPECT_EQ(Post("/save", odd, "tok-alice").status, 200);
  // Quotes, markup, SQL and characters beyond ASCII must come back unchanged. The score is the
  // same as in the save before, so this also shows that an equal score still updates the name.
  odd["playername"] = "Zoë 🎯 <b>'; DROP TABLE records; --";
  EXPECT_EQ(Post("/save", odd, "tok-alice").status, 200);
  EXPECT_EQ(Post("/list", Options()).body["records"][0]["playername"], odd["playername"]);
}

TEST_F(BackendService, UnknownCallsAndMethods) {
  Reply nothing = Post("/delete", Options());
  EXPECT_EQ(nothing.status, 404);
  // The errorcode numbers are the service's own and not HTTP statuses: 400 here goes with status
  // 404, and 401 below goes with status 405.
  EXPECT_EQ(nothing.body.value("errorcode", -1), 400);
  // Sent without any signing headers, yet the answer is about the method and not about the missing
  // key.
  httplib::Result get = client_->Get("/list");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(Json::parse(get->body, nullptr, false).value("errorcode", -1), 401);
}

TEST_F(BackendService, AStorageFailureIsA5xxAndWritesNothing) {
  // Creates alice's row for the day. The trigger fires on updates only, so without this row the
  // second save would not reach it.
  ASSERT_EQ(Post("/save", Save("alice", 10, Json{{"pointsDelta", 10}}), "tok-alice").status, 200);
  sqlite3* db = nullptr;
  // A second connection to the same database file. The trigger is stored in the file, so the
  // service's own connection runs into it too.
  ASSERT_EQ(sqlite3_open((dir_ + "/b.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(
          db, "CREATE TRIGGER fail BEFORE UPDATE ON day_totals BEGIN SELECT RAISE(ABORT, 'disk full'); END",
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  Reply r = Post("/save", Save("alice", 99, Json{{"pointsDelta", 89}}), "tok-alice");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body.value("errorcode", -1), 500);
  // The save failed at the day's total, and the score is still 10, so the record and the totals
  // are written together or not at all.
  EXPECT_EQ(Post("/list", Options()).body["records"][0]["points"], 10);
}

// The program itself: flags, a bad config and a signed call to a running one.
std::pair<int, std::string> RunBackend(const std::string& args) {
  // Runs the program through the shell and waits for it, with both output streams in one file. The
  // arguments are not quoted, so a path containing spaces would be split.
  const std::string out = MakeTempDir("kelvara-backend-cli") + "/out";
  int rc = std::system((std::string(KELVARA_BACKEND_BINARY) + " " + args + " >" + out + " 2>&1").c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(fs::path(out).parent_path());
  // system() returns a wait status, so the exit code has to be taken out of it; anything but a
  // normal exit becomes -1.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text};
}

TEST_F(BackendService, WithTheMemoryIndexTheAnswersAreTheStoresAndFollowEverySave) {
  ASSERT_EQ(
      Post("/save", Save("alice", 140, Json{{"coins", "5000"}, {"pointsDelta", 40}}), "tok-alice").status,
      200);
  clock_.Advance(1000);
  ASSERT_EQ(Post("/save", Save("bob", 300, Json{{"coins", "1"}, {"pointsDelta", 10}}), "tok-bob").status,
            200);
  clock_.Advance(1000);
  ASSERT_EQ(Post("/save", Save("carol", 140), "tok-carol").status, 200);
  // Keeps whole answers as text, so values, types and key order all count in the comparison. Each
  // mode gives 2 + 4 * 2 = 10 answers, 30 in all, including pages past the first and a player who
  // never saved.
  auto answers = [&] {
    std::vector<std::string> out;
    for (const char* mode : {"alltime", "today", "last7days"}) {
      out.push_back(Post("/list", Options({{"mode", mode}, {"perpage", 100}})).body.dump());
      out.push_back(Post("/list", Options({{"mode", mode}, {"perpage", 2}, {"page", 2}})).body.dump());
      for (const char* id : {"alice", "bob", "carol", "nobody"}) {
        out.push_back(Post("/rank", Options({{"mode", mode}, {"playerid", id}})).body.dump());
        out.push_back(Post("/list", Options({{"mode", mode}, {"playerid", id}})).body.dump());
      }
    }
    return out;
  };
  const std::vector<std::string> fromStore = answers();

  // The same file behind a service that keeps the index, as with "memoryIndex" on.
  client_.reset();
  server_->Stop();
  thread_.join();
  IndexedStorage index(*storage_, Leaderboard(*storage_, clock_).DayOf(clock_.NowMs()));
  // The tables are left at their default this time, and requests for highscores are still
  // accepted.
  BackendConfig c;
  c.port = 0;
  c.keys = {{kPub, kPriv}};
  c.threads = 4;
  server_ = std::make_unique<BackendServer>(c, index, *players_, clock_);
  std::string error;
  ASSERT_TRUE(server_->Start(error)) << error;
  thread_ = std::thread([this] { server_->Run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  EXPECT_EQ(answers(), fromStore);

  // A save that moves no board still changes the name and the fields the next answers show.
  Json again = Save("carol", 140, Json{{"avatar", "3"}, {"coins", "77"}});
  again["playername"] = "Carol \"C\" \\ 🎯";
  ASSERT_EQ(Post("/save", again, "tok-carol").status, 200);
  Reply list = Post("/list", Options());
  ASSERT_EQ(Ids(list), (std::vector<std::string>{"bob", "alice", "carol"}));
  EXPECT_EQ(list.body["records"][2]["playername"], again["playername"]);
  EXPECT_EQ(list.body["records"][2]["fields"].dump(), R"({"avatar":"3","coins":"77"})");
  Reply rank = Post("/rank", Options({{"mode", "today"}, {"playerid", "carol"}}));
  EXPECT_EQ(rank.body["record"]["playername"], again["playername"]);
  EXPECT_EQ(rank.body["record"]["rank"], 2);
  // The delta of 100 puts carol ahead of alice's 40 and bob's 10 for the day, and 500 points put
  // her first overall.
  ASSERT_EQ(Post("/save", Save("carol", 500, Json{{"pointsDelta", 100}}), "tok-carol").status, 200);
  EXPECT_EQ(Ids(Post("/list", Options({{"mode", "today"}}))),
            (std::vector<std::string>{"carol", "alice", "bob"}));
  // A save replaces the stored fields as a whole: this one carried only the delta, so the avatar
  // and coins from before are gone.
  EXPECT_EQ(Post("/list", Options()).body["records"][0]["fields"].dump(), "{}");
  // The index is a local and is destroyed when this body ends, before TearDown runs, so the
  // serving thread has to be finished by then.
  server_->Stop();
  thread_.join();
}

TEST_F(BackendService, OneConnectionCarriesPipelinedAndContinuedRequests) {
  ASSERT_EQ(Post("/save", Save("alice", 140), "tok-alice").status, 200);
  // Returns only the head, so a test can send the body along with it, later or not at all. The
  // signature and Content-Length cover the body passed in, so those exact bytes must follow. Extra
  // header lines bring their own line ends.
  auto request = [&](const std::string& path, const std::string& body, const std::string& extra) {
    SignedHeaders h = SignRequest(kPub, kPriv, "POST", path, body, clock_.NowMs() / 1000,
                                  "raw-nonce-" + std::to_string(++nonce_));
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kKeyHeader + ": " + h.key + "\r\n" +
           kTimestampHeader + ": " + h.timestamp + "\r\n" + kNonceHeader + ": " + h.nonce + "\r\n" +
           kSignatureHeader + ": " + h.signature + "\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  };
  const std::string rank = Options({{"playerid", "alice"}}).dump(), list = Options().dump();
  kel::testing::RawConnection conn(server_->port());
  ASSERT_TRUE(conn.ok());

  // Two requests in one write: both are answered, in order.
  ASSERT_TRUE(conn.Send(request("/rank", rank, "") + rank + request("/list", list, "") + list));
  auto [head1, body1] = conn.Read();
  auto [head2, body2] = conn.Read();
  EXPECT_EQ(head1.rfind("HTTP/1.1 200", 0), 0u) << head1;
  EXPECT_EQ(Json::parse(body1, nullptr, false).value("record", Json()).value("rank", -1), 0) << body1;
  EXPECT_EQ(head2.rfind("HTTP/1.1 200", 0), 0u) << head2;
  EXPECT_EQ(Json::parse(body2, nullptr, false).value("total", -1), 1) << body2;

  // A client that waits for "100 Continue" before it sends the body gets it.
  ASSERT_TRUE(conn.Send(request("/rank", rank, "Expect: 100-continue\r\n")));
  auto [cont, none] = conn.Read();
  EXPECT_EQ(cont.rfind("HTTP/1.1 100", 0), 0u) << cont;
  EXPECT_TRUE(none.empty());
  ASSERT_TRUE(conn.Send(rank));
  auto [head3, body3] = conn.Read();
  EXPECT_EQ(head3.rfind("HTTP/1.1 200", 0), 0u) << head3;
  EXPECT_TRUE(Json::parse(body3, nullptr, false).value("success", false)) << body3;

  // A bad request on the same connection is answered, and the next one still is.
  ASSERT_TRUE(conn.Send(request("/rank", "{", "") + "{"));
  EXPECT_EQ(conn.Read().status(), 400);
  ASSERT_TRUE(conn.Send(request("/rank", rank, "") + rank));
  EXPECT_EQ(conn.Read().status(), 200);

  // Stopping does not wait for an idle keep-alive connection to time out.
  server_->Stop();
  thread_.join();
  EXPECT_TRUE(conn.Read().head.empty());
}

TEST(BackendProgram, HelpAndRefusals) {
  auto [help, usage] = RunBackend("--help");
  EXPECT_EQ(help, 0);
  EXPECT_NE(usage.find("--port N"), std::string::npos);
  const std::string dir = MakeTempDir("kelvara-backend-badcfg");
  std::ofstream(dir + "/bad.json") << R"({"port": "seven"})";
  // Shared by the configs that are meant to get as far as opening a store or reaching Redis.
  const std::string keys = R"("keys": [{"public": "0123456789abcdef0123456789abcdef",
                                         "private": "fedcba9876543210fedcba9876543210"}])";
  std::ofstream(dir + "/nostore.json") << "{" + keys + R"(, "sqlitePath": "/nonexistent/dir/b.sqlite"})";
  std::ofstream(dir + "/nopg.json") << "{" + keys +
                                           R"(, "storage": "postgres",
      "postgresConninfo": "host=127.0.0.1 port=1 user=k password=hunter2 connect_timeout=5"})";
  // The shared boards need their Redis at start; one that cannot be reached is a clear refusal.
  std::ofstream(dir + "/noredis.json")
      << "{" + keys + R"(, "leaderboard": "redis", "redis": "127.0.0.1:1", "sqlitePath": ")" + dir +
             R"(/n.sqlite"})";
  // 99999 is above the highest port number, 65535, so this one is refused as a bad setting before
  // any connection is tried.
  std::ofstream(dir + "/badredis.json")
      << "{" + keys + R"(, "leaderboard": "redis", "redis": "127.0.0.1:99999"})";
  struct Case {
    std::string args, says;
  };
  // Each text is only the fixed part of the message, since what follows it can depend on the
  // system or the library.
  for (const Case& c :
       {Case{"--config " + dir + "/bad.json", "\"port\" must be an integer"},
        Case{"--config " + dir + "/missing.json", "cannot be read"},
        Case{"--port 70000", "--port needs a number"}, Case{"--frobnicate", "unknown argument"},
        Case{"--config " + dir + "/nostore.json", "sqlite: cannot open"},
        Case{"--config " + dir + "/nopg.json", "postgres: "},
        Case{"--config " + dir + "/noredis.json", "Redis at 127.0.0.1:1: "},
        Case{"--config " + dir + "/badredis.json", "\"redis\" must be HOST:PORT"}}) {
    auto [rc, text] = RunBackend(c.args);
    EXPECT_NE(rc, 0) << c.args;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    // The PostgreSQL case has this password in its connection string, and a failed connection must
    // not print it.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  }
  fs::remove_all(dir);
}

TEST(BackendProgram, ServesSignedCallsAndNeverLogsTheKey) {
  const std::string dir = MakeTempDir("kelvara-backend-run");
  ASSERT_FALSE(dir.empty());
  // The config holds only the name of an environment variable for the private key, so the key
  // itself is never written to this file.
  std::ofstream(dir + "/cfg.json") << Json{{"sqlitePath", dir + "/b.sqlite"},
                                           {"keys", Json::array({Json{{"public", kPub},
                                                                      {"privateEnv", "TEST_KEY"}}})}}
                                          .dump();
  const std::string log = dir + "/log";
  // Uses fork instead of RunBackend because the program keeps running and the test needs its pid
  // to stop it. The variable is set in the child alone, and _exit keeps a failed child from
  // running the test program's own exit handlers.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TEST_KEY", kPriv.c_str(), 1);
    if (!freopen(log.c_str(), "w", stderr)) _exit(126);
    const std::string cfg = dir + "/cfg.json";
    execl(KELVARA_BACKEND_BINARY, KELVARA_BACKEND_BINARY, "--config", cfg.c_str(), "--port", "0", nullptr);
    _exit(127);
  }
  // Port 0 picks a free one; the program says which.
  auto readLog = [&] {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string mark = "listening on 127.0.0.1:";
  int port = 0;
  // At most 500 tries 20 ms apart, so about ten seconds for the program to start. The port stays 0
  // until the line appears in the log.
  for (int i = 0; i < 500 && port == 0; ++i) {
    const std::string text = readLog();
    if (size_t at = text.find(mark); at != std::string::npos)
      port = std::atoi(text.c_str() + at + mark.size());
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(port, 0) << readLog();
  httplib::Client client("127.0.0.1", port);
  const std::string body = R"({"table":"highscores","source":"kelvara","mode":"today"})";
  auto call = [&](int i) {
    // The program runs on the real clock, so the request is signed with that and not with a
    // ManualClock.
    SignedHeaders h = SignRequest(kPub, kPriv, "POST", "/list", body, SystemClock().NowMs() / 1000,
                                  "program-nonce-" + std::to_string(i));
    return client.Post("/list", SignedHttpHeaders(h), body, "application/json");
  };
  httplib::Result r = call(0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(Json::parse(r->body)["total"], 0);
  EXPECT_FALSE(r->get_header_value("Date").empty());
  kill(pid, SIGTERM);
  int status = 0;
  // Waiting for the exit before the log is read makes sure it is complete. WIFEXITED tells an
  // orderly stop from a program that the signal simply killed.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string text = readLog();
  // Finding the request line proves that the log was really captured; without it, the missing key
  // in the next check would mean nothing.
  EXPECT_NE(text.find("POST /list 200"), std::string::npos) << text;
  EXPECT_EQ(text.find(kPriv), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
