// The game's client of kelvara-backend against the real services on loopback, and the program's
// wiring of both web clients.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Game.h"
#include "platform/backend/HttpGameBackend.h"
#include "platform/social/HttpSocialPackage.h"
#include "support/CannedHttp.h"
#include "support/LiveServices.h"
#include "support/ScriptedRun.h"

namespace {

using eng::BackendOptions;
using eng::BackendRecord;
using eng::BackendResponse;
using eng::HttpGameBackend;

// Runs the main loop's deliveries until `done` holds; the deadline only keeps a broken run from hanging.
template <class Pred>
bool DeliverUntil(eng::CallQueue& calls, Pred done) {
  // The clock is the steady one, so a change of the system time can neither cut the thirty seconds
  // short nor stretch them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is tested before the clock, so one that holds on entry returns true without a
  // delivery, and a late answer that has already been delivered still counts as success.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Callbacks run inside this call, on the test's own thread. That is why the tests can let them
    // write to captured locals without a lock.
    calls.Deliver();
    // The pause leaves the processor to the client's worker and the services instead of spinning
    // on an empty queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gives the keys in the order the record iterates them. Comparing the result with a vector
// therefore checks the order of the fields as well as their presence.
std::vector<std::string> Keys(const BackendRecord& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// Builds what one save sends. The id and the points are the caller's; the rest is fixed, so every
// player saved through it is called Ann, whatever the id.
BackendRecord Record(const std::string& id, int64_t points) {
  BackendRecord fields = BackendRecord::object();
  // Not in alphabetical order: the order must survive the trip.
  fields["coins"] = "5000";
  fields["avatar"] = "2";
  fields["levels"] = "3";
  fields["striker"] = "1";
  fields["strikers"] = "0:1";
  fields["gems"] = "15";
  fields["master_strike_time"] = "636913312439118356";
  BackendRecord r = BackendRecord::object();
  // The table and the source are the same pair that Options asks for below. If one of them changed
  // alone, the listings would look for the record somewhere else.
  r["table"] = "highscores";
  r["playername"] = "Ann";
  r["playerid"] = id;
  r["points"] = points;
  r["source"] = "kelvara";
  r["fields"] = fields;
  return r;
}

// Each test gets its own fixture object, and with it freshly started services and an empty queue,
// so the records of one test cannot show up in the totals of another.
class BackendClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with services
    // that did not start or a client without settings.
    ASSERT_TRUE(services_.started);
    client_ = std::make_unique<HttpGameBackend>(calls_);
    client_->Initialise(services_.publicKey, services_.privateKey, services_.backendUrl());
    ASSERT_TRUE(client_->Initialised());
  }

  // Asks for one player's own record: the player id narrows the listing and one entry per page is
  // enough. List and Rank both take these options.
  static BackendOptions Options(const std::string& id) {
    BackendOptions o = BackendOptions::object();
    o["table"] = "highscores";
    o["playerid"] = id;
    o["perpage"] = 1;
    o["highest"] = true;
    o["source"] = "kelvara";
    return o;
  }
  // Turns the asynchronous save into a plain call. The client is a parameter so that a test can
  // pass one of its own, but it must have been made on calls_, because that is the queue pumped
  // here. The wait is checked with EXPECT since ASSERT cannot be used in a function that returns a
  // value; on a timeout the caller gets a default response.
  BackendResponse SaveAndWait(HttpGameBackend& client, const BackendRecord& r, const std::string& token) {
    std::optional<BackendResponse> got;
    client.Save(r, token, [&](const BackendResponse& resp) { got = resp; });
    EXPECT_TRUE(DeliverUntil(*calls_, [&] { return got.has_value(); }));
    return got.value_or(BackendResponse{});
  }
  struct Listed {
    std::vector<BackendRecord> records;
    // Minus one means that no answer came. A test that expects a total of 0 can thus not pass on a
    // listing that timed out.
    long long total = -1;
    BackendResponse response;
  };
  // Does for List what SaveAndWait does for Save. The records are copied into the result, so they
  // outlive the callback that brought them.
  Listed ListAndWait(const BackendOptions& o) {
    std::optional<Listed> got;
    client_->List(o, [&](const std::vector<BackendRecord>& recs, long long total, const BackendResponse& r) {
      got = Listed{recs, total, r};
    });
    EXPECT_TRUE(DeliverUntil(*calls_, [&] { return got.has_value(); }));
    return got.value_or(Listed{});
  }

  // The order of the members matters: they are destroyed from the last to the first, so the client
  // goes before the queue it delivers to, and the services it talks to go last.
  kel::testing::LiveServices services_;
  std::shared_ptr<eng::CallQueue> calls_ = std::make_shared<eng::CallQueue>();
  std::unique_ptr<HttpGameBackend> client_;
};

TEST_F(BackendClient, SavesListsAndRanksWithAnswersOnlyOnTheMainLoop) {
  auto ann = services_.SignIn("Ann");
  BackendRecord record = Record(ann.id, 140);
  // This field travels with the others but is not among the seven keys expected back below: the
  // service uses it up and does not store it as a field.
  record["fields"]["pointsDelta"] = 40;

  std::optional<BackendResponse> saved;
  client_->Save(record, ann.token, [&](const BackendResponse& r) { saved = r; });
  // The worker answers, but only a delivery runs the callback.
  ASSERT_FALSE(saved);
  // Long enough for a loopback answer to arrive. The result must still be empty afterwards,
  // because nothing has pumped the queue yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(saved);
  ASSERT_TRUE(DeliverUntil(*calls_, [&] { return saved.has_value(); }));
  EXPECT_TRUE(saved->success) << saved->errorcode << " " << saved->message;
  EXPECT_EQ(saved->errorcode, 0);

  Listed l = ListAndWait(Options(ann.id));
  ASSERT_TRUE(l.response.success) << l.response.message;
  EXPECT_EQ(l.total, 1);
  ASSERT_EQ(l.records.size(), 1u);
  const BackendRecord& got = l.records[0];
  EXPECT_EQ(got["playername"], "Ann");
  EXPECT_EQ(got["points"], 140);
  // A listing counts ranks from 1, while Rank below counts from 0, so the same lone player is 1
  // here and 0 there.
  EXPECT_EQ(got["rank"], 1);
  EXPECT_EQ(Keys(got["fields"]), (std::vector<std::string>{"coins", "avatar", "levels", "striker", "strikers",
                                                           "gems", "master_strike_time"}));
  EXPECT_EQ(got["fields"]["strikers"], "0:1");

  std::optional<std::pair<BackendRecord, BackendResponse>> ranked;
  client_->Rank(Options(ann.id), [&](const BackendRecord& r, const BackendResponse& resp) {
    ranked = {r, resp};
  });
  // Checked straight after the call: Rank too must not run its callback before a delivery.
  ASSERT_FALSE(ranked);
  ASSERT_TRUE(DeliverUntil(*calls_, [&] { return ranked.has_value(); }));
  ASSERT_TRUE(ranked->second.success) << ranked->second.message;
  EXPECT_EQ(ranked->first["playerid"], ann.id);
  EXPECT_EQ(ranked->first["rank"], 0);
  EXPECT_EQ(ranked->first["points"], 140);
}

// Fires twelve saves without waiting for any of them. Sending them in parallel could let an older
// score overwrite a newer one, so the test checks the order of the answers and also which save was
// left in the store.
TEST_F(BackendClient, SavesFiredAtOnceLandInTheOrderMade) {
  auto ann = services_.SignIn("Ann");
  std::vector<int> answered;
  constexpr int kSaves = 12;
  for (int i = 1; i <= kSaves; ++i)
    client_->Save(Record(ann.id, i * 10), ann.token, [&answered, i](const BackendResponse& r) {
      // A check inside a callback is reported as usual, since the callback runs while DeliverUntil
      // is pumping on this thread.
      EXPECT_TRUE(r.success) << r.message;
      answered.push_back(i);
    });
  ASSERT_TRUE(DeliverUntil(*calls_, [&] { return answered.size() == kSaves; }));
  std::vector<int> inOrder(kSaves);
  for (int i = 0; i < kSaves; ++i) inOrder[i] = i + 1;
  EXPECT_EQ(answered, inOrder);

  Listed l = ListAndWait(Options(ann.id));
  ASSERT_EQ(l.records.size(), 1u) << l.response.message;
  // The last save carried 12 * 10 = 120 points. Had the eleventh landed after it, the record would
  // show 110.
  EXPECT_EQ(l.records[0]["points"], kSaves * 10);
}

TEST_F(BackendClient, ASaveWithAnotherPlayersTokenIsRefused) {
  auto ann = services_.SignIn("Ann");
  auto bob = services_.SignIn("Bob");
  // The record names Ann while the token belongs to Bob. Both are valid on their own, so the
  // refusal can come only from comparing the two.
  BackendResponse r = SaveAndWait(*client_, Record(ann.id, 500), bob.token);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorcode, 302);
  EXPECT_FALSE(r.message.empty());
  // Nothing was stored for Ann.
  EXPECT_EQ(ListAndWait(Options(ann.id)).total, 0);
}

// Starts the client three hours behind and then five hours ahead. SaveAndWait makes a single call
// to Save, so whatever correction is needed has to happen within that call, before its callback
// reports success.
TEST_F(BackendClient, AWrongStartingClockIsCorrectedFromTheServersDate) {
  auto ann = services_.SignIn("Ann");
  for (int64_t offset : {-3 * 3600, 5 * 3600}) {
    // Set anew in each round, since the round before leaves the client with a corrected offset.
    client_->SetClockOffsetSeconds(offset);
    BackendResponse r = SaveAndWait(*client_, Record(ann.id, 100), ann.token);
    EXPECT_TRUE(r.success) << offset << ": " << r.errorcode << " " << r.message;
    // Client and services share one machine, so the right offset is about zero. An HTTP date
    // carries whole seconds, hence the allowance of two.
    EXPECT_LE(std::abs(client_->ClockOffsetSeconds()), 2) << offset;
  }
}

TEST_F(BackendClient, ABadPrivateKeyIsRefused) {
  auto ann = services_.SignIn("Ann");
  // A second client on the same queue, so SaveAndWait can pump its answer as well.
  HttpGameBackend wrong(calls_);
  wrong.Initialise(services_.publicKey, std::string(32, 'a'), services_.backendUrl());
  // The key has an acceptable form, so the client takes it. That it does not belong to the public
  // key shows only when the service answers.
  ASSERT_TRUE(wrong.Initialised());
  BackendResponse r = SaveAndWait(wrong, Record(ann.id, 100), ann.token);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorcode, 202);
}

// The first case has good settings but nobody listening, so the client is initialised and the
// connection fails. The others have settings that Initialise turns down: an empty endpoint or key,
// a scheme other than HTTP, and a key with a line break that would start a header of its own.
TEST_F(BackendClient, FailsCleanlyWithoutAServiceOrSettings) {
  struct Case {
    std::string publicKey, endpoint;
    bool initialised;
    const char* mentions;
  };
  const std::string key = services_.publicKey;
  const Case cases[] = {
      {key, "http://127.0.0.1:1", true, "no answer from the game backend"},
      {key, "", false, HttpGameBackend::kNotInitialised},
      {"", services_.backendUrl(), false, HttpGameBackend::kNotInitialised},
      {key, "ftp://127.0.0.1", false, HttpGameBackend::kNotInitialised},
      {"7C19D0E4\r\nX-Evil: 1", services_.backendUrl(), false, HttpGameBackend::kNotInitialised},
  };
  for (const Case& c : cases) {
    HttpGameBackend client(calls_);
    client.Initialise(c.publicKey, services_.privateKey, c.endpoint);
    EXPECT_EQ(client.Initialised(), c.initialised) << c.endpoint;
    // A client without settings must still call back, or this would wait out the whole deadline.
    BackendResponse r = SaveAndWait(client, Record("p1", 1), "tok");
    EXPECT_FALSE(r.success) << c.endpoint;
    // Zero marks a failure that did not come from the service, whose refusals carry codes of their
    // own, such as the 202 and 302 above.
    EXPECT_EQ(r.errorcode, 0) << c.endpoint;
    EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
  }
}

// An answer succeeds here when its status is 200 and its body is an object that says success. The
// body's error code wins over the status when a refusal has one, so 401 with 203 gives 203. A body
// that is no object falls back to the status, so 502 with HTML gives 502. A claim of success under
// status 500 is still a failure.
TEST(BackendAnswers, MapToAResponseThatSaysWhatFailed) {
  struct Case {
    int status;
    std::string body, error;
    bool success;
    int errorcode;
    // A part of the message that must appear. The empty string is found in any message, so the
    // success case asks for nothing.
    const char* mentions;
  };
  const Case cases[] = {
      {200, R"({"success":true,"errorcode":0,"message":""})", "", true, 0, ""},
      {401, R"({"success":false,"errorcode":203,"message":"stale"})", "", false, 203, "stale"},
      {502, "<html>bad gateway</html>", "", false, 502, "not a JSON object"},
      {200, "[1,2]", "", false, 200, "not a JSON object"},
      {200, R"({"errorcode":0})", "", false, 0, "does not say success"},
      {500, R"({"success":true})", "", false, 500, "answered 500"},
      {0, "", "no answer from the game backend at x (Connection)", false, 0, "Connection"},
  };
  for (const Case& c : cases) {
    // The mapping is called directly with a made-up answer, so statuses and bodies that the real
    // services would not send can be tried without a server.
    BackendResponse r = eng::BackendResponseOf(HttpGameBackend::Answer{c.status, c.body, c.error});
    EXPECT_EQ(r.success, c.success) << c.body;
    EXPECT_EQ(r.errorcode, c.errorcode) << c.body;
    EXPECT_NE(r.message.find(c.mentions), std::string::npos) << c.body << " -> " << r.message;
  }
}

// An answer nested without end is refused as a bad answer as it is parsed: 100,000 arrays in
// `records` (about 200 KB, well under the answer cap) overflowed the stack when it was copied.
TEST(BackendAnswers, AnAnswerNestedTooDeeplyIsRefused) {
  kel::testing::CannedHttp server;
  auto calls = std::make_shared<eng::CallQueue>();
  HttpGameBackend client(calls);
  // The keys need only the right form here, because the server's answers are set by the test.
  client.Initialise(std::string(32, 'a'), std::string(32, 'b'), server.url());
  ASSERT_TRUE(client.Initialised());
  using kel::testing::CannedHttp;
  // A record's field nested `levels` deep sits under four levels of the answer's own.
  auto withField = [](int levels) {
    // The four levels are the answer, the records list, the record and its fields. So 60 nested
    // arrays make 64 levels, which is allowed, and 61 make 65, which is refused.
    return R"({"success":true,"records":[{"playerid":"p1","fields":{"x":)" +
           CannedHttp::NestedArrays(levels) + "}}]}";
  };
  struct Case {
    const char* what;
    std::string body;
    bool success;
    size_t records;
  };
  const Case cases[] = {
      {"100,000 arrays in records",
       R"({"success":true,"records":[)" + CannedHttp::NestedArrays(100000) + "]}", false, 0},
      {"a field one level past the limit", withField(61), false, 0},
      {"a field at the limit", withField(60), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.Answer(200, c.body);
    std::optional<std::pair<size_t, BackendResponse>> listed;
    client.List(BackendOptions::object(),
                [&](const std::vector<BackendRecord>& records, long long, const BackendResponse& r) {
                  listed = {records.size(), r};
                });
    ASSERT_TRUE(DeliverUntil(*calls, [&] { return listed.has_value(); }));
    EXPECT_EQ(listed->second.success, c.success) << listed->second.message;
    // A refused answer must hand over no records at all, not those read before the limit was met.
    EXPECT_EQ(listed->first, c.records);
    if (!c.success) {
      EXPECT_NE(listed->second.message.find("deeper than 64 levels"), std::string::npos);
    }
  }
  // Rank reads its answer from a single record instead of a list, so the depth limit is checked on
  // that path too.
  server.Answer(200, R"({"success":true,"record":)" + CannedHttp::NestedArrays(100000) + "}");
  std::optional<BackendResponse> ranked;
  client.Rank(BackendOptions::object(), [&](const BackendRecord&, const BackendResponse& r) { ranked = r; });
  ASSERT_TRUE(DeliverUntil(*calls, [&] { return ranked.has_value(); }));
  EXPECT_FALSE(ranked->success);
  EXPECT_NE(ranked->message.find("deeper than 64 levels"), std::string::npos) << ranked->message;
}

TEST(BackendAnswers, HttpDatesInEveryFormParseAsUtc) {
  const int64_t kNov6 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* text;
    // Empty means that the text must be refused. The optional keeps this apart from 0, which is
    // the valid time of the first second of 1970.
    std::optional<int64_t> seconds;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6},
      {"Sun Nov  6 08:49:37 1994", kNov6},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Wed, 29 Feb 2027 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
      {"", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  // The refusals cover one slip each: 29 February in 2027, which is no leap year, hour 24, a month
  // in lower case, a zone other than GMT, no text, and an ISO date.
  for (const Case& c : cases) EXPECT_EQ(eng::ParseHttpDate(c.text), c.seconds) << c.text;
}

// The program installs both clients on the deployment's endpoints and puts them back on exit.
TEST(GameWebClients, InstalledFromTheDeploymentAndGoneWithTheGame) {
  kel::testing::LiveServices services;
  ASSERT_TRUE(services.started);
  const std::string dir = social_test::MakeTempDir("game-web");
  ASSERT_TRUE(services.WriteGameConfig(dir + "/kelvara.json"));
  kel::Options o;
  o.headless = true;
  o.seed = 1;
  // This path also decides where the social session is kept, which is checked at the end of the
  // block.
  o.prefsPath = dir + "/prefs.db";
  o.configPath = dir + "/kelvara.json";
  o.appLink = "https://kelvara.example/?request_ids=77";
  {
    // The inner block sets the game's lifetime, so that the checks after it see what its
    // destruction leaves behind.
    kel::Game game(o);
    std::string error;
    ASSERT_TRUE(game.Start(&error)) << error;
    // The cast gives null if some other implementation is installed, so it proves which client the
    // game put in place.
    auto* backend = dynamic_cast<HttpGameBackend*>(&eng::GameBackend::Get());
    auto* social = dynamic_cast<eng::HttpSocialPackage*>(&eng::SocialPackage::Get());
    ASSERT_TRUE(backend && backend->Initialised());
    ASSERT_TRUE(social);

    std::optional<eng::SocialResult> link, login;
    std::optional<BackendResponse> saved;
    social->GetAppLink([&](const eng::SocialResult& r) { link = r; });
    social->LogIn("Ann", [&](const eng::SocialResult& r) {
      login = r;
      // After a failed sign-in there is no id or token to save with. The loop below then runs to
      // its deadline, and the check on the login error says why.
      if (!r.error.empty()) return;
      BackendRecord rec = Record(social->UserId(), 10);
      eng::GameBackend::Get().Save(rec, social->AccessToken(), [&](const BackendResponse& s) { saved = s; });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!saved && std::chrono::steady_clock::now() < deadline) {
      // The game pumps its own queue as part of a frame, so the test steps frames here instead of
      // using DeliverUntil.
      game.Frame(1.f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop waits for the save alone. The link was asked for before the sign-in, so it must
    // have been answered by now.
    ASSERT_TRUE(link && login);
    EXPECT_EQ(link->resultDictionary["url"], o.appLink);
    ASSERT_TRUE(login->error.empty()) << login->error;
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->success) << saved->message;
    // The session is kept beside this run's stored settings.
    EXPECT_TRUE(std::filesystem::exists(o.prefsPath + ".social-session"));
  }
  EXPECT_FALSE(eng::GameBackend::Get().Initialised());
  // Get is called again because the pointers taken inside the block belong to a game that is gone.
  EXPECT_EQ(dynamic_cast<eng::HttpSocialPackage*>(&eng::SocialPackage::Get()), nullptr);
  // With an error code the removal does not throw, so leftovers in the temporary directory cannot
  // fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The program itself, pointed at the live services and opened from a link.
class WebClientsRun : public kel::testing::ScriptedRun {};

TEST_F(WebClientsRun, TheProgramStartsOnTheLiveServicesFromALink) {
  kel::testing::LiveServices services;
  ASSERT_TRUE(services.started);
  const std::string config = (dir / "kelvara.json").string();
  ASSERT_TRUE(services.WriteGameConfig(config));
  // Stepping the ten frames prints nothing; the dump alone answers, which is why exactly one line
  // is expected.
  auto lines = Run("{\"frames\": 10}\n{\"dump\": [\"scene\"]}\n",
                   {"--config", config, "--app-link", "https://kelvara.example/?request_ids=1&x='y'"});
  ASSERT_EQ(lines.size(), 1u) << stderrText;
  EXPECT_EQ(lines[0]["scene"], "menu");
}

}  // namespace
