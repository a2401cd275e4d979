/*
 * Tests how the deployment settings are read from a JSON file, checked, written back and put in
 * force, and how the game then picks a room server or backend from a list. Most loading tests
 * write a small text to a temporary file, load it, and compare the outcome with settings built in
 * memory or search the error for the key, entry or place at fault. The later tests follow the
 * lists into use: first the bare choice of a starting index and the moves after failures, then the
 * HTTP client against canned servers, then a headless game joining a room. Those last two wait on
 * real sockets, so their loops carry deadlines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "match/MatchmakingManager.h"
#include "platform/backend/HttpGameBackend.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Random.h"
#include "platform/net/RoomClient.h"
#include "profile/FacebookLogin.h"
#include "shell/LevelManager.h"
#include "support/CannedHttp.h"
#include "support/FreePort.h"
#include "support/HeadlessGame.h"
#include "support/TwoDevices.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh directory with one settings path in it, so texts loaded by one test
// cannot be seen by another. The path is also what the error checks look for, since a refused file
// must be named in its message.
class DeploymentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kelvara-deploy-XXXXXX";
    // mkdtemp overwrites the six X characters in place, which is why the string is not const and
    // why its value is taken as the directory name after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/kelvara.json";
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code reports a failed removal instead of throwing, so a leftover
    // directory does not turn a passing test into a failing one.
    fs::remove_all(dir_, ec);
  }
  DeploymentLoadResult LoadText(const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load reads the file. Truncating lets one test call this repeatedly with shorter texts,
    // and binary mode keeps the line breaks as given, on which the expected line and column
    // numbers depend.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    return LoadDeploymentSettings(path_);
  }
  std::string dir_;
  std::string path_;
};

TEST_F(DeploymentFile, ShippedFileEqualsTheDefaults) {
  const std::string shipped = DefaultDeploymentSettingsPath();
  ASSERT_TRUE(fs::exists(shipped)) << shipped;
  const DeploymentLoadResult r = LoadDeploymentSettings(shipped);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  // The shipped file holds the backend's keys, which the code does not know.
  EXPECT_EQ(r.settings.backendPublicKey, "7c19d0e45b2af6830d9e1c47a5b2f608");
  EXPECT_EQ(r.settings.backendPrivateKey, "e32ca0cd057927a166034f1aa7196775");
  DeploymentSettings defaults;
  EXPECT_TRUE(defaults.backendPublicKey.empty());
  EXPECT_TRUE(defaults.backendPrivateKey.empty());
  // Copying the two keys across leaves them equal by construction, so the comparison below is
  // about the remaining settings.
  defaults.backendPublicKey = r.settings.backendPublicKey;
  defaults.backendPrivateKey = r.settings.backendPrivateKey;
  EXPECT_EQ(r.settings, defaults);
  // Every key is spelled out in the file, in the order the game writes it.
  std::ifstream in(shipped, std::ios::binary);
  // This compares the text byte for byte, so a changed default, key order or indentation in the
  // writer needs the shipped file to be updated with it, even where the loaded values would still
  // be equal.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), DeploymentSettingsToJson(defaults));
}

TEST(DeploymentDefaults, AreAWorkingSetupWithoutTheBackendKeys) {
  const DeploymentSettings d;
  EXPECT_TRUE(d.backendPublicKey.empty());
  EXPECT_TRUE(d.backendPrivateKey.empty());
  EXPECT_EQ(d.version, "1.6");
  EXPECT_DOUBLE_EQ(d.AppVersionNumber(), 1.6);
  EXPECT_LT(d.MarketAndroidVersion, d.AppVersionNumber());  // the shipped game is not forced to update
  EXPECT_EQ(d.roomsHost, "127.0.0.1");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the port after the colon is left open.
  EXPECT_EQ(d.backendEndpoint.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_FALSE(d.SHARE_URL.empty());
  EXPECT_FALSE(d.packagname.empty());
  // The right side is the settings in force, not the fresh defaults, because the function under
  // test reads whatever is installed in the process.
  EXPECT_EQ(kel::FacebookLogin::SHARE_URL(), Deployment().SHARE_URL);
  EXPECT_EQ(d.StoreLink(), d.StoreLinkFor(d.packagname));
  EXPECT_NE(d.StoreLink().find(d.packagname), std::string::npos);
}

// A file that does not exist is a success with default values, whereas one that exists but is
// empty is an error, as the malformed cases show.
TEST_F(DeploymentFile, MissingFileGivesTheDefaults) {
  const DeploymentLoadResult r = LoadDeploymentSettings(dir_ + "/nothing-here.json");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings, DeploymentSettings());
}

TEST_F(DeploymentFile, PartialFileKeepsTheOtherDefaults) {
  const DeploymentLoadResult r =
      LoadText("{\n  \"roomsPort\": 9100,\n  \"SHARE_URL\": \"https://x.example/\"\n}\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The expected value starts from the defaults and changes just the two keys in the text, so a
  // load that reset or disturbed another field would fail the comparison.
  DeploymentSettings want;
  want.roomsPort = 9100;
  want.SHARE_URL = "https://x.example/";
  EXPECT_EQ(r.settings, want);
}

TEST_F(DeploymentFile, MalformedFileNamesTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"{\n  \"version\": \"1.6\",\n  \"roomsPort\": 77x10\n}\n", "line 3, column"},
      {"{\n  \"version\": \"1.6\",\n  \"SHARE_URL\": nope,\n}\n",
       "line 3, column 17"},  // where "null" stops matching
      {"{\n  \"version\": \"1.6\",\n  \"roomsPort\": 7710,\n}\n", "line 4, column 1"},  // trailing comma
      {"{\n  \"version\": \"1.6\"\n", "line 3"},                                        // cut short
      {"", "line 1"},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(path_), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.where), std::string::npos) << r.error;
    EXPECT_EQ(r.settings, DeploymentSettings());  // nothing half-loaded
  }
}

TEST_F(DeploymentFile, WrongTypeNamesTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  // The keys are searched with their quotes, so the message has to quote the name. Types are not
  // converted: a number in quotes is refused for a port, a bare number is refused for the version,
  // and 7710.5 is refused rather than cut to 7710. One wrong element is enough to refuse a list.
  const Case cases[] = {
      {R"({"roomsPort": "7710"})", "\"roomsPort\""},
      {R"({"roomsPort": 7710.5})", "\"roomsPort\""},
      {R"({"version": 1.6})", "\"version\""},
      {R"({"MarketAndroidVersion": "0.9"})", "\"MarketAndroidVersion\""},
      {R"({"moreGames": ["com.a", 2]})", "\"moreGames\""},
      {R"({"SHARE_URL": null})", "\"SHARE_URL\""},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.json);
    EXPECT_FALSE(r.ok) << c.json;
    EXPECT_NE(r.error.find(c.key), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(path_), std::string::npos) << r.error;
  }
  // This is well-formed JSON, so the refusal comes from the shape of the top level and not from
  // the parser.
  EXPECT_FALSE(LoadText("[1, 2]").ok);  // not an object of settings
}

TEST_F(DeploymentFile, UnknownKeysWarnAndAreIgnored) {
  const DeploymentLoadResult r = LoadText(R"({"roomsPortt": 1, "roomsPort": 9000})");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("roomsPortt"), std::string::npos);
  EXPECT_EQ(r.settings.roomsPort, 9000);
}

TEST_F(DeploymentFile, VersionMustReadAsADecimalNumber) {
  struct Case {
    const char* version;
    bool ok;
    double number;
  };
  // Digits are needed on both sides of a point, and at most one point is allowed. The third column
  // is the number expected from the settings object itself, with 0 standing for a version that
  // cannot be read.
  const Case cases[] = {
      {"1.6", true, 1.6}, {"2", true, 2.0}, {"10.25", true, 10.25}, {"1.6.2", false, 0},
      {"v1.6", false, 0}, {"", false, 0},   {"1.", false, 0},       {".5", false, 0},
      {"1,6", false, 0},  {"-1", false, 0}, {" 1.6", false, 0},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(std::string(R"({"version": ")") + c.version + "\"}");
    EXPECT_EQ(r.ok, c.ok) << c.version << ": " << r.error;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.settings.AppVersionNumber(), c.number) << c.version;
    } else {
      EXPECT_NE(r.error.find("\"version\""), std::string::npos) << r.error;
    }
    // Setting the field directly bypasses the loader's check, so this shows that the conversion
    // copes with bad text by itself: "1.6.2" gives 0, not 1.6.
    DeploymentSettings s;
    s.version = c.version;
    EXPECT_DOUBLE_EQ(s.AppVersionNumber(), c.number) << c.version;
  }
}

TEST_F(DeploymentFile, ValuesWhoseFormMattersAreChecked) {
  struct Case {
    const char* json;
    const char* key;
  };
  // These values have the right JSON type and fail on content: ports outside the valid range, a
  // key with upper-case letters, a key one character short of 32, an endpoint without a scheme and
  // one with a scheme other than HTTP. A single space is refused, although a wholly empty endpoint
  // is accepted below.
  const Case cases[] = {
      {R"({"roomsPort": 0})", "roomsPort"},
      {R"({"roomsPort": 70000})", "roomsPort"},
      {R"({"backendPublicKey": "7C19D0E45B2AF6830D9E1C47A5B2F608"})", "backendPublicKey"},
      {R"({"backendPrivateKey": "e3a8b6f1092d4c75b8e0f2a9c6d14e3"})", "backendPrivateKey"},
      {R"({"backendEndpoint": "127.0.0.1:7711"})", "backendEndpoint"},
      {R"({"socialEndpoint": "ftp://127.0.0.1:7712"})", "socialEndpoint"},
      {R"({"socialEndpoint": " "})", "socialEndpoint"},
  };
  for (const Case& c : cases) {
    const DeploymentLoadResult r = LoadText(c.json);
    EXPECT_FALSE(r.ok) << c.json;
    EXPECT_NE(r.error.find(c.key), std::string::npos) << r.error;
  }
  // An empty endpoint is a deployment without that service, not a mistake.
  const DeploymentLoadResult none = LoadText(R"({"backendEndpoint": "", "socialEndpoint": ""})");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.settings.backendEndpoint, "");
  EXPECT_EQ(none.settings.socialEndpoint, "");
}

TEST_F(DeploymentFile, ThePrivateKeyIsNeverPrinted) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  // The upper-case letters make the loader refuse this key, which is what brings its error message
  // into play further down.
  const std::string bad = "0123456789ABCDEF0123456789abcdef";
  DeploymentLoadResult r = LoadText(R"({"backendPrivateKey": ")" + secret + "\"}");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings.backendPrivateKey, secret);
  const std::string line = DeploymentSettingsForLog(r.settings);
  EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_NE(line.find(r.settings.backendPublicKey), std::string::npos);  // the rest is there
  // An error about a bad key doesn't echo it either.
  r = LoadText(R"({"backendPrivateKey": ")" + bad + "\"}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.find(bad), std::string::npos) << r.error;
}

TEST(DeploymentSettingsRoundTrip, WrittenTextLoadsBackEqual) {
  DeploymentSettings s;
  s.roomsPort = 12000;
  s.moreGames = {};
  // 1.25 has an exact binary form, so the equality after the round trip does not hinge on how the
  // writer rounds decimals.
  s.MarketAndroidVersion = 1.25;
  s.packagname = "com.other.game";
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "kelvara-roundtrip.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << DeploymentSettingsToJson(s);
  const DeploymentLoadResult r = LoadDeploymentSettings(path);
  // The file is removed before the assertion, which would otherwise leave it behind when the load
  // fails.
  std::remove(path.c_str());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings, s);
  // The store link is not stored; it is worked out from the loaded package name, so it follows the
  // changed one.
  EXPECT_EQ(r.settings.StoreLink(), "https://store.example/details?id=com.other.game");
}

TEST(DeploymentInstall, TheInstalledSettingsAreTheOnesInForce) {
  // This has to be a copy, since the installed settings are replaced below. They are shared by the
  // whole process, so they are put back at the end, and the check in between is a non-fatal one so
  // that a failure still reaches that line.
  const DeploymentSettings before = Deployment();
  DeploymentSettings s;
  s.SHARE_URL = "https://elsewhere.example/";
  InstallDeploymentSettings(s);
  EXPECT_EQ(kel::FacebookLogin::SHARE_URL(), "https://elsewhere.example/");
  InstallDeploymentSettings(before);
}

}  // namespace

// ---- several room servers and backends ----

namespace {

TEST_F(DeploymentFile, ServerListsRefuseABadEntryByItsPlace) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  // Entries are counted from 1, and a repeated one is reported at its later place: in a, b, a it
  // is entry 3. The port must be a whole number from 1 to 65535 with nothing after it, so 65536
  // and "77x" fail. A host that is empty, holds a space or itself contains colons is refused too.
  const Case cases[] = {
      {R"({"roomsServers": ["127.0.0.1"]})", "\"roomsServers\" entry 1 (\"127.0.0.1\")"},
      {R"({"roomsServers": ["127.0.0.1:7710", "127.0.0.1:0"]})", "\"roomsServers\" entry 2"},
      {R"({"roomsServers": ["127.0.0.1:65536"]})", "entry 1"},
      {R"({"roomsServers": ["127.0.0.1:-1"]})", "entry 1"},
      {R"({"roomsServers": ["127.0.0.1:77x"]})", "entry 1"},
      {R"({"roomsServers": ["127.0.0.1:"]})", "entry 1"},
      {R"({"roomsServers": [":7710"]})", "entry 1"},
      {R"({"roomsServers": ["::1:7710"]})", "entry 1"},
      {R"({"roomsServers": ["rooms one:7710"]})", "entry 1"},
      {R"({"roomsServers": ["a:7710", "b:7710", "a:7710"]})", "entry 3 (\"a:7710\") is listed twice"},
      {R"({"roomsServers": "127.0.0.1:7710"})", "\"roomsServers\" must be a list of strings"},
      {R"({"roomsServers": [7710]})", "\"roomsServers\" must be a list of strings"},
      {R"({"backendEndpoints": ["127.0.0.1:7711"]})", "\"backendEndpoints\" entry 1 (\"127.0.0.1:7711\")"},
      {R"({"backendEndpoints": ["http://a:1", ""]})", "\"backendEndpoints\" entry 2"},
      {R"({"backendEndpoints": ["http://a:1", "http://a:1"]})", "entry 2 (\"http://a:1\") is listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const DeploymentLoadResult r = LoadText(c.json);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(path_), std::string::npos) << r.error;
    EXPECT_EQ(r.settings, DeploymentSettings());  // nothing half-loaded
  }
}

TEST_F(DeploymentFile, ListedServersReplaceTheSingleMachineOnes) {
  // The single host and port are given alongside the list on purpose: neither may appear in the
  // result, which keeps the order of the list.
  const DeploymentLoadResult r = LoadText(R"({"roomsHost": "10.0.0.9", "roomsPort": 9000,
      "roomsServers": ["rooms-1.kelvara.example:7710", "10.0.0.2:7801"],
      "backendEndpoints": ["http://10.0.0.3:7711", "https://backend.kelvara.example/api"]})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.settings.RoomsServerList(),
            (std::vector<RoomsServer>{{"rooms-1.kelvara.example", 7710}, {"10.0.0.2", 7801}}));
  EXPECT_EQ(r.settings.BackendEndpointList(),
            (std::vector<std::string>{"http://10.0.0.3:7711", "https://backend.kelvara.example/api"}));
  // Without lists, one machine as before; an empty endpoint is still no backend at all.
  DeploymentSettings one;
  one.roomsHost = "10.0.0.9";
  one.roomsPort = 9000;
  EXPECT_EQ(one.RoomsServerList(), (std::vector<RoomsServer>{{"10.0.0.9", 9000}}));
  EXPECT_EQ(one.BackendEndpointList(), std::vector<std::string>{one.backendEndpoint});
  one.backendEndpoint = "";
  EXPECT_TRUE(one.BackendEndpointList().empty());
}

TEST(ServerChoice, StartsAtRandomThenGoesRoundTheListOnce) {
  std::set<size_t> starts;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Two generators with the same seed are needed because drawing an index moves a generator on;
    // a second choice from the first one could start elsewhere.
    Random random(seed), again(seed);
    ServerChoice choice(3, random);
    EXPECT_EQ(ServerChoice(3, again).index(), choice.index()) << "a seeded run replays its choice";
    starts.insert(choice.index());
    const size_t first = choice.index();
    // Reporting a failure moves to the next index and tells whether a server is left to try this
    // round. Starting at 2 of 3, the moves go to 0 and then 1, and the third report returns false.
    EXPECT_TRUE(choice.Failed());
    EXPECT_EQ(choice.index(), (first + 1) % 3);
    EXPECT_TRUE(choice.Failed());
    EXPECT_EQ(choice.index(), (first + 2) % 3);
    EXPECT_FALSE(choice.Failed()) << "every server has failed once";
    EXPECT_EQ(choice.failures(), 3u);
    // A new round begins at the same first server without another draw, and failures are allowed
    // again.
    choice.NewRound();
    EXPECT_EQ(choice.index(), first);
    EXPECT_TRUE(choice.Failed());
  }
  EXPECT_EQ(starts, (std::set<size_t>{0, 1, 2}));
  // One server draws nothing: a single-machine deployment leaves the game's random as it was.
  Random used(7), untouched(7);
  ServerChoice one(1, used);
  EXPECT_EQ(one.index(), 0u);
  EXPECT_FALSE(one.Failed());
  // Both generators were seeded alike, so their next numbers agree as long as the single-server
  // choice took none from the first.
  EXPECT_EQ(used.Range(0, 1000000), untouched.Range(0, 1000000));
}

// The game's backend client on a list whose entries may not answer: a backend that cannot be
// reached hands the same request to the next one; the others answer with what they hold.
TEST(BackendEndpoints, ARequestThatReachesNoBackendGoesToTheNext) {
  // The two servers answer with different player ids, so the record that comes back shows which of
  // them was asked.
  kel::testing::CannedHttp a, b;
  a.Answer(200, R"({"success":true,"records":[{"playerid":"from-a"}]})");
  b.Answer(200, R"({"success":true,"records":[{"playerid":"from-b"}]})");
  // A stream port is asked for because HTTP runs over TCP. The case relies on nothing listening
  // there, so that connecting fails.
  const std::string dead = "http://127.0.0.1:" + std::to_string(kel::testing::FreeLoopbackPort(SOCK_STREAM));
  const std::string deadToo =
      "http://127.0.0.1:" + std::to_string(kel::testing::FreeLoopbackPort(SOCK_STREAM));
  struct Case {
    const char* what;
    std::vector<std::string> endpoints;
    size_t first;
    const char* answeredBy;  // empty: nobody
    size_t inUseAfter;
  };
  // The third column is the starting index and the last is the index expected afterwards. In the
  // second case the start is 1, which is dead, so the client wraps to 0. With both dead it goes
  // from 0 to 1 and is back at 0 when it gives up.
  const Case cases[] = {
      {"the first is dead", {dead, a.url()}, 0, "from-a", 1},
      {"the one drawn is dead, past the end of the list", {b.url(), dead}, 1, "from-b", 0},
      {"two dead before one alive", {dead, deadToo, b.url()}, 0, "from-b", 2},
      {"the one drawn answers", {a.url(), b.url()}, 1, "from-b", 1},
      {"all dead", {dead, deadToo}, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto calls = std::make_shared<CallQueue>();
    HttpGameBackend client(calls);
    // The keys are fillers of the accepted form, 32 lower-case hex characters; the canned answers
    // do not depend on them.
    client.InitialiseEndpoints(std::string(32, 'a'), std::string(32, 'b'), c.endpoints, c.first);
    ASSERT_TRUE(client.Initialised());
    for (int call = 0; call < 2; ++call) {  // the second goes straight to the one that answered
      std::optional<std::pair<std::string, BackendResponse>> listed;
      client.List(BackendOptions::object(),
                  [&](const std::vector<BackendRecord>& records, long long, const BackendResponse& r) {
                    listed = {records.empty() ? "" : records[0].value("playerid", ""), r};
                  });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // The queue has to be pumped here for the callback to run and fill the result. The deadline
      // makes a lost answer fail the test instead of hanging it.
      while (!listed && std::chrono::steady_clock::now() < deadline) {
        calls->Deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(listed.has_value());
      EXPECT_EQ(listed->first, c.answeredBy);
      EXPECT_EQ(listed->second.success, *c.answeredBy != '\0') << listed->second.message;
      if (*c.answeredBy == '\0') EXPECT_NE(listed->second.message.find("no answer"), std::string::npos);
      EXPECT_EQ(client.EndpointInUse(), c.inUseAfter);
    }
  }
  HttpGameBackend bad(std::make_shared<CallQueue>());
  // The endpoint at the starting index is a good one, so it is the second entry, without a scheme,
  // that has to be noticed at set-up rather than when its turn comes.
  bad.InitialiseEndpoints(std::string(32, 'a'), std::string(32, 'b'), {a.url(), "127.0.0.1:7711"}, 0);
  EXPECT_FALSE(bad.Initialised()) << "one malformed endpoint turns the client off";
}

// The online scene on a list of room servers whose first is dead: it gets into a room on the live
// one, whichever the game's random starts from.
class RoomsServerList : public kel::testing::HeadlessGame {};

TEST_F(RoomsServerList, ADeadServerIsPassedForTheNextOne) {
  kel::testing::TwoDevices service;
  ASSERT_TRUE(service.ready()) << service.error();
  const std::string live = "127.0.0.1:" + std::to_string(service.port());
  // A datagram port is asked for here, unlike the stream ports of the backend test, to match the
  // kind of socket the rooms use.
  const std::string dead = "127.0.0.1:" + std::to_string(kel::testing::FreeLoopbackPort(SOCK_DGRAM));
  // The test begins from the shipped file and changes three keys, so the other settings stay as
  // the game has them. The empty endpoints leave the backend and social services out of this run.
  std::ifstream in(DefaultDeploymentSettingsPath());
  nlohmann::ordered_json config = nlohmann::ordered_json::parse(in);
  config["roomsServers"] = {dead, live};
  config["backendEndpoint"] = "";
  config["socialEndpoint"] = "";
  std::ofstream((dir / "config.json").string()) << config.dump(2) << "\n";

  std::set<size_t> failures;  // over the seeds: 1 when the dead one was drawn first, else 0
  // The seed decides which server is drawn first, so seeds are tried until both outcomes have been
  // seen, with 12 as the limit. If 1 and 2 both start on the live server, the set holds just 0 and
  // the loop goes on.
  for (uint32_t seed = 1; seed <= 12 && failures.size() < 2; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    kel::Options o = Headless(seed);
    o.configPath = (dir / "config.json").string();
    StartGame(o);
    // The client is fetched again for each seed because starting a game makes a new engine, and
    // its timeout is shortened before the scene that connects is loaded.
    auto& net = *game->engine().Get<net::RoomClient>();
    net.connectTimeoutSeconds = 1;  // the dead one is given up on quickly
    kel::LevelManager::instance->gameMode = kel::MULTIPLAYER;
    game->engine().LoadScene("CarromOnline");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline is in real time because the connection is a real one, while each frame tells
    // the game that 1/60 of a second has passed. The short sleep gives the sockets time to deliver
    // between frames.
    while (!net.InRoom() && std::chrono::steady_clock::now() < end) {
      game->Frame(1 / 60.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(net.InRoom());
    ASSERT_NE(kel::MatchmakingManager::Instance, nullptr);
    // Being in a room is not enough: the address must be the live one, and the failure count then
    // tells whether the dead one was tried before it.
    EXPECT_EQ(kel::MatchmakingManager::Instance->roomsServer(), live);
    failures.insert(kel::MatchmakingManager::Instance->roomsServerFailures());
  }
  EXPECT_EQ(failures, (std::set<size_t>{0, 1})) << "both orders were tried";
}

}  // namespace
