// The game's social client against kelvara-social on loopback: answers on the main loop, the
// private session file, the graph queries the game sends, app requests, shares and the dialogs.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/social/HttpSocialPackage.h"
#include "support/CannedHttp.h"
#include "support/LiveSocial.h"

using namespace eng;
using nlohmann::json;
using social_test::LiveSocial;

namespace {

// A bound on waiting for the service, not a measured time.
constexpr auto kDeadline = std::chrono::seconds(20);

// One player's running game in small: a package and an engine subsystem that share one call queue.
// An answer waits in the queue until an engine frame delivers it, so a test that wants a result
// has to run frames, which the helpers below do. Two of these on the same session path act as two
// runs of the game by one player.
struct Client {
  Client(const std::string& endpoint, const std::string& sessionPath)
      : calls(std::make_shared<CallQueue>()), package(HttpSocialOptions{endpoint, sessionPath}, calls) {
    engine.AddSubsystem<CallQueuePump>(calls);
  }
  // Runs frames until `done` holds; false if the service never answered.
  template <class F>
  bool FramesUntil(F done) {
    // The steady clock keeps the limit right if the system's time is changed while a test waits.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    // The condition is tested before the clock and before any frame, so one that already holds
    // returns true without running a frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // Callbacks run inside this call, on the test's own thread, so the locals they write need no
      // lock. The short sleep after it leaves time for the queue's worker instead of spinning.
      engine.Frame(1.f / 60.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // For calls that take no callback, such as LogOut: the queue being empty is the only sign that
  // their work at the service is done.
  bool Settle() {
    return FramesUntil([this] { return calls->Pending() == 0; });
  }
  // True means only that the package finished starting. It says nothing of a session: Init also
  // completes with no session file, a broken one or an unreachable service.
  bool Init() {
    bool done = false;
    package.Init([&] { done = true; });
    return FramesUntil([&] { return done; });
  }
  // Runs one call that answers a SocialResult and waits for it.
  template <class F>
  std::optional<SocialResult> Ask(F call) {
    // The callback copies the result here, so it stays valid after the callback returns. If the
    // deadline passes, the test is marked as failed and an empty optional comes back.
    std::optional<SocialResult> got;
    call([&](const SocialResult& r) { got = r; });
    if (!FramesUntil([&] { return got.has_value(); })) ADD_FAILURE() << "no answer came";
    return got;
  }
  // A refused query is not a test failure here: the refusal is in the result's error, which the
  // caller checks.
  std::optional<SocialResult> Graph(const std::string& query, GraphMethod method = GraphMethod::GET) {
    return Ask([&](SocialCallback cb) { package.API(query, method, cb); });
  }
  std::optional<SocialResult> LogIn(const std::string& name) {
    return Ask([&](SocialCallback cb) { package.LogIn(name, cb); });
  }

  // The order of these members matters. The queue must be built before the package, which takes it
  // in its constructor, and on destruction the package goes first, while the queue and the engine
  // still exist.
  Engine engine;
  std::shared_ptr<CallQueue> calls;
  HttpSocialPackage package;
};

// Each test gets its own service and its own temporary directory. Session gives every player a
// separate subdirectory, so two clients in one test keep apart unless they are given the same name
// on purpose, to take up a stored session. TearDown runs after the test's body, when its local
// clients are already gone and no longer use the directory.
struct SocialClient : ::testing::Test {
  LiveSocial live;
  std::string dir = social_test::MakeTempDir("social-client");
  std::string Session(const char* who) { return dir + "/" + who + "/social-session.json"; }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// A file that cannot be opened reads as empty text, so a search for an id in it fails the check
// instead of passing unseen.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Only the permission bits are kept, so the result compares directly with an octal mode such as
// 0600. A missing file gives 0, which fails that comparison.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(SocialClient, SignInAnswersOnTheMainLoopAndKeepsThePrivateSession) {
  Client ada(live.url(), Session("ada"));
  ASSERT_TRUE(ada.Init());
  EXPECT_TRUE(ada.package.IsInitialized());
  EXPECT_FALSE(ada.package.IsLoggedIn());

  // What was logged before the sign-in is dropped here; the lines taken after it are the ones
  // searched for the token.
  Log::TakeRecent();
  std::optional<SocialResult> got;
  std::thread::id answeredOn;
  ada.package.LogIn("Ada Lovelace", [&](const SocialResult& r) {
    got = r;
    answeredOn = std::this_thread::get_id();
  });
  // No frame has run since LogIn, so a result here could only have bypassed the queue's delivery.
  EXPECT_FALSE(got) << "answered inside the call, not on the main loop";
  ASSERT_TRUE(ada.FramesUntil([&] { return got.has_value(); }));
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  ASSERT_TRUE(got->error.empty()) << got->error;
  ASSERT_TRUE(ada.package.IsLoggedIn());
  const std::string id = ada.package.UserId(), token = ada.package.AccessToken();
  EXPECT_EQ(got->resultDictionary.at("user_id"), id);
  EXPECT_EQ(got->resultDictionary.at("first_name"), "Ada");
  // Asks the service itself who holds the token, which shows that the client's id and token belong
  // together there and not just in the client.
  EXPECT_EQ(live.Owner(token), id);
  // The token is in none of what the game may print, and the session file is the user's alone.
  EXPECT_EQ(got->rawResult.find(token), std::string::npos);
  EXPECT_EQ(got->resultDictionary.count("access_token"), 0u);
  for (const std::string& line : Log::TakeRecent()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  EXPECT_EQ(ModeOf(Session("ada")), 0600u);
  EXPECT_NE(ReadFile(Session("ada")).find(id), std::string::npos);

  // The next run takes the session back without signing in.
  Client later(live.url(), Session("ada"));
  // The two clients share no objects, only the path, so whatever the second one knows after Init
  // came from the session file.
  ASSERT_TRUE(later.Init());
  EXPECT_TRUE(later.package.IsLoggedIn());
  EXPECT_EQ(later.package.UserId(), id);
  EXPECT_EQ(later.package.AccessToken(), token);
}

TEST_F(SocialClient, ABrokenOrRevokedSessionSignsOut) {
  const std::string path = Session("kept");
  // The test writes the session file before any client has run, and an output stream does not
  // create missing directories.
  std::filesystem::create_directories(dir + "/kept");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {{"not JSON", "garbage"},
               {"no token", R"({"user_id": "123456789012345"})"},
               {"a user id that is no id", R"({"user_id": "../x", "access_token": "ab"})"},
               {"a token the service does not know",
                R"({"user_id": "123456789012345", "access_token": ")" + std::string(64, 'a') + "\"}"}};
  // The first three texts are unusable as they stand. The fourth has the right form, so only the
  // service can tell that its token is unknown. In every case Init must still complete, with
  // nobody signed in.
  for (const Case& c : cases) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode is changed and the client reads it.
    std::ofstream(path) << c.text;
    ::chmod(path.c_str(), 0644);
    Client client(live.url(), path);
    ASSERT_TRUE(client.Init()) << c.what;
    EXPECT_TRUE(client.package.IsInitialized()) << c.what;
    EXPECT_FALSE(client.package.IsLoggedIn()) << c.what;
    EXPECT_TRUE(client.package.UserId().empty()) << c.what;
  }
  // Checked after the loop, so it speaks for the last case alone: the token the service refused.
  EXPECT_FALSE(std::filesystem::exists(path)) << "a revoked session is forgotten";

  // A session others could read is made private again.
  Client ada(live.url(), path);
  ASSERT_TRUE(ada.Init());
  ASSERT_TRUE(ada.LogIn("Ada")->error.empty());
  ::chmod(path.c_str(), 0644);
  Client again(live.url(), path);
  ASSERT_TRUE(again.Init());
  EXPECT_TRUE(again.package.IsLoggedIn());
  // The mode was 0644 just before this client started, so taking up the session is what set it
  // back to 0600.
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST_F(SocialClient, LogOutForgetsAndRevokesTheSession) {
  Client ada(live.url(), Session("ada"));
  ASSERT_TRUE(ada.Init());
  ASSERT_TRUE(ada.LogIn("Ada")->error.empty());
  const std::string token = ada.package.AccessToken();
  // The local half of signing out is immediate: the checks that follow run before any frame. The
  // service's half goes through the queue, so the token's owner is looked up only after Settle.
  ada.package.LogOut();
  EXPECT_FALSE(ada.package.IsLoggedIn());
  EXPECT_TRUE(ada.package.AccessToken().empty());
  EXPECT_FALSE(std::filesystem::exists(Session("ada")));
  ASSERT_TRUE(ada.Settle());
  EXPECT_EQ(live.Owner(token), "");
  // Signed out, the calls that need a player fail at once.
  auto share =
      ada.Ask([&](SocialCallback cb) { ada.package.ShareLink("https://k.example", "t", "d", "", cb); });
  EXPECT_FALSE(share->error.empty());
  EXPECT_EQ(ada.Graph("me?fields=first_name")->error, "an access token is required");
}

// Answers are delivered by frames and none runs between LogIn and LogOut, so the sign-out always
// comes before the sign-in's answer. The callback must still be called, with an error, and the
// late answer must neither sign the player in nor leave a session file behind.
TEST_F(SocialClient, ASignInOvertakenByASignOutDoesNotSignIn) {
  Client ada(live.url(), Session("ada"));
  ASSERT_TRUE(ada.Init());
  std::optional<SocialResult> got;
  ada.package.LogIn("Ada", [&](const SocialResult& r) { got = r; });
  ada.package.LogOut();
  ASSERT_TRUE(ada.FramesUntil([&] { return got.has_value(); }));
  EXPECT_FALSE(got->error.empty());
  EXPECT_FALSE(ada.package.IsLoggedIn());
  EXPECT_FALSE(std::filesystem::exists(Session("ada")));
}

TEST_F(SocialClient, TheGamesGraphQueriesAndPictures) {
  // Signed in straight at the service, without a client: the test needs only a second user whose
  // picture can be asked for by id.
  auto bob = live.SignIn("Bob");
  Client ada(live.url(), Session("ada"));
  ASSERT_TRUE(ada.Init());
  ASSERT_TRUE(ada.LogIn("Ada Lovelace")->error.empty());

  auto name = ada.Graph("me?fields=first_name");
  ASSERT_TRUE(name->error.empty()) << name->error;
  EXPECT_EQ(name->resultDictionary.at("first_name"), "Ada");
  EXPECT_EQ(json::parse(name->rawResult)["first_name"], "Ada");

  for (const std::string& query :
       {std::string("me/picture?type=square&width=100&height=100&redirect=false"),
        "/" + bob.id + "/picture?type=square&width=100&height=100&redirect=false"}) {
    auto pic = ada.Graph(query);
    ASSERT_TRUE(pic->error.empty()) << query << ": " << pic->error;
    // The dictionary holds strings only, so a nested member such as data arrives as JSON text and
    // has to be parsed again to reach the url inside it.
    const json data = json::parse(pic->resultDictionary.at("data"));
    const std::string url = data["url"];
    std::optional<std::pair<std::string, std::string>> fetched;
    ada.package.FetchPicture(
        url, [&](const std::string& e, const std::string& bytes) { fetched.emplace(e, bytes); });
    ASSERT_TRUE(ada.FramesUntil([&] { return fetched.has_value(); }));
    // The pair is the error and then the bytes; an empty error means the picture came.
    ASSERT_TRUE(fetched->first.empty()) << fetched->first;
    // The memory stream reads the fetched bytes in place, so they must stay alive until the image
    // is decoded. The final 1 makes the loader close the stream, also when decoding fails.
    SDL_Surface* s =
        IMG_Load_RW(SDL_RWFromConstMem(fetched->second.data(), static_cast<int>(fetched->second.size())), 1);
    ASSERT_NE(s, nullptr) << query;
    EXPECT_EQ(s->w, 100);
    EXPECT_EQ(s->h, 100);
    SDL_FreeSurface(s);
  }

  // What cannot be a graph query never leaves the device; the service's refusals come back as errors.
  struct Case {
    std::string query;
    std::string error;
  } cases[] = {{"", "not a graph query"},
               {"me?fields=first_name\r\nX-Evil: 1", "not a graph query"},
               {"me picture", "not a graph query"},
               {"/999999999999999/picture?redirect=false", "no such user"},
               {"me?fields=email", "unknown field \"email\""}};
  // The exact texts show who refused: "not a graph query" is the client's own answer, while the
  // last two are the service's messages passed on. A refused query leaves no members in the
  // dictionary.
  for (const Case& c : cases) {
    auto r = ada.Graph(c.query);
    EXPECT_EQ(r->error, c.error) << c.query;
    EXPECT_TRUE(r->resultDictionary.empty()) << c.query;
  }
  std::optional<std::string> badPicture;
  // An address that is not the web's is refused through the same callback as any other failure, so
  // a caller has one path to handle.
  ada.package.FetchPicture("file:///etc/passwd",
                           [&](const std::string& e, const std::string&) { badPicture = e; });
  ASSERT_TRUE(ada.FramesUntil([&] { return badPicture.has_value(); }));
  EXPECT_FALSE(badPicture->empty());
}

TEST_F(SocialClient, AnAppRequestCarriesARoomCodeToTheAppLinkOfItsRecipient) {
  Client ann(live.url(), Session("ann")), bob(live.url(), Session("bob"));
  ASSERT_TRUE(ann.Init() && bob.Init());
  ASSERT_TRUE(ann.LogIn("Ann")->error.empty());
  ASSERT_TRUE(bob.LogIn("Bob")->error.empty());
  const std::string bobId = bob.package.UserId();

  auto sent = ann.Ask([&](SocialCallback cb) {
    // The 2 is the most recipients allowed, and "ROOM42" is the data that the recipient later
    // reads back from the request.
    ann.package.AppRequest("Lets play Carrom private match", {bobId}, 2, "ROOM42", "Private Match", cb);
  });
  ASSERT_TRUE(sent->error.empty()) << sent->error;
  EXPECT_EQ(sent->resultDictionary.at("to"), bobId);
  const std::string request = sent->resultDictionary.at("request");

  // The notification opens Bob's game with the request's address.
  const std::string link = live.url() + "/applink?request_ids=" + request + "&ref=notif";
  // With no link set, the call still answers, but without a url member; the key's absence is the
  // signal, not an empty value.
  auto none = bob.Ask([&](SocialCallback cb) { bob.package.GetAppLink(cb); });
  EXPECT_EQ(none->resultDictionary.count("url"), 0u);
  bob.package.SetAppLink(link);
  auto opened = bob.Ask([&](SocialCallback cb) { bob.package.GetAppLink(cb); });
  EXPECT_EQ(opened->resultDictionary.at("url"), link);
  EXPECT_EQ(json::parse(opened->rawResult)["url"], link);

  // Each recipient has a copy of the request, addressed by the request's id, an underscore and the
  // recipient's id.
  auto copy = bob.Graph("/" + request + "_" + bobId);
  ASSERT_TRUE(copy->error.empty()) << copy->error;
  EXPECT_EQ(copy->resultDictionary.at("data"), "ROOM42");
  EXPECT_EQ(copy->resultDictionary.at("id"), request + "_" + bobId);
  auto deleted = bob.Graph("/" + copy->resultDictionary.at("id"), GraphMethod::DELETE);
  EXPECT_TRUE(deleted->error.empty()) << deleted->error;
  EXPECT_FALSE(bob.Graph("/" + request + "_" + bobId)->error.empty()) << "a request is used once";
}

TEST_F(SocialClient, TheDialogsDecideSignInRecipientsAndShares) {
  auto bob = live.SignIn("Bob");
  auto cid = live.SignIn("Cid");
  Client ann(live.url(), Session("ann"));
  ASSERT_TRUE(ann.Init());

  // Sign-in: no dialog, a cancelled one, a name.
  auto noDialog = ann.Ask([&](SocialCallback cb) { ann.package.LogInWithReadPermissions(cb); });
  EXPECT_FALSE(noDialog->error.empty());
  // The dialog captures this by reference, so assigning it later changes what the dialog answers
  // without handing the dialogs over again. Left empty, it stands for a cancelled dialog.
  std::optional<std::string> typed;
  SocialDialogs dialogs;
  dialogs.askName = [&](std::function<void(std::optional<std::string>)> done) { done(typed); };
  ann.package.SetDialogs(dialogs);
  auto cancelled = ann.Ask([&](SocialCallback cb) { ann.package.LogInWithReadPermissions(cb); });
  // Cancelling is not an error: the error stays empty, and both the flag and the dictionary's
  // "cancelled" member report it.
  EXPECT_TRUE(cancelled->error.empty());
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->resultDictionary.at("cancelled"), "true");
  EXPECT_FALSE(ann.package.IsLoggedIn());
  typed = "Ann";
  auto signedIn = ann.Ask([&](SocialCallback cb) { ann.package.LogInWithReadPermissions(cb); });
  EXPECT_TRUE(signedIn->error.empty()) << signedIn->error;
  EXPECT_FALSE(signedIn->cancelled);
  EXPECT_TRUE(ann.package.IsLoggedIn());

  // An invitation without recipients: no picker, a cancelled pick, a pick among the other users.
  auto invite = [&] {
    return ann.Ask([&](SocialCallback cb) {
      ann.package.AppRequest("Download Quillfen", {}, 2, "invite", "Invite & Get Coins", cb);
    });
  };
  // Only the name dialog is set so far. An empty recipient list needs the picker, so without one
  // the request fails instead of going to nobody.
  EXPECT_EQ(invite()->error, "no friend picker");
  std::vector<SocialFriend> offered;
  int offeredMax = 0;
  std::optional<std::vector<std::string>> pick;
  dialogs.pickFriends = [&](const std::vector<SocialFriend>& friends, int max,
                            std::function<void(std::optional<std::vector<std::string>>)> done) {
    offered = friends;
    offeredMax = max;
    done(pick);
  };
  ann.package.SetDialogs(dialogs);
  auto noPick = invite();
  EXPECT_TRUE(noPick->cancelled);
  // Three users are signed in, but two are offered: the list leaves out Ann, who is sending.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].id, bob.id);
  EXPECT_EQ(offered[0].name, "Bob");
  EXPECT_EQ(offered[1].id, cid.id);
  EXPECT_EQ(offeredMax, 2);
  pick = std::vector<std::string>{cid.id, bob.id};
  auto picked = invite();
  ASSERT_TRUE(picked->error.empty()) << picked->error;
  // The recipients keep the order of the pick, Cid before Bob, though Bob was offered first.
  EXPECT_EQ(picked->resultDictionary.at("to"), cid.id + "," + bob.id);
  pick = std::vector<std::string>{bob.id, cid.id, "123456789012345"};
  EXPECT_FALSE(invite()->error.empty()) << "more than the maximum is refused";
  // Of the four invitations, those with no picker, with a cancelled pick and with three recipients
  // stored nothing. The one sent to two users counts as one request, not two.
  EXPECT_EQ(live.server.store().RequestCount(), 1);

  // A share: posted at once, refused in its dialog, or confirmed.
  auto share = [&] {
    return ann.Ask([&](SocialCallback cb) {
      ann.package.ShareLink("https://kelvara.example/play", "Quillfen", "Download Now!",
                            "https://kelvara.example/share.png", cb);
    });
  };
  // No confirmShare dialog is set yet, so the share goes out without asking.
  EXPECT_EQ(share()->resultDictionary.at("posted"), "true");
  bool post = false;
  dialogs.confirmShare = [&](const std::string&, std::function<void(bool)> done) { done(post); };
  ann.package.SetDialogs(dialogs);
  auto refused = share();
  EXPECT_TRUE(refused->cancelled);
  EXPECT_EQ(refused->resultDictionary.count("posted"), 0u);
  post = true;
  EXPECT_EQ(share()->resultDictionary.at("posted"), "true");
  // Three shares were tried: the first and the confirmed one were posted, and the refused one
  // never reached the store.
  EXPECT_EQ(live.server.store().PostCount(), 2);
}

TEST_F(SocialClient, AnUnreachableServiceFailsButKeepsTheSession) {
  // A port nobody listens on: bound and let go.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which lets the system choose a free one; getsockname then
  // reads back which it was. Once the socket is closed, connections to that port find no listener.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  Client lost(nowhere, Session("lost"));
  ASSERT_TRUE(lost.Init());
  auto r = lost.LogIn("Ada");
  EXPECT_FALSE(r->error.empty());
  EXPECT_FALSE(lost.package.IsLoggedIn());

  Client ada(live.url(), Session("ada"));
  ASSERT_TRUE(ada.Init());
  ASSERT_TRUE(ada.LogIn("Ada")->error.empty());
  // Uses the session file that the previous client just wrote, but with the dead address. Unlike a
  // token the service refuses, a service that cannot be reached must not cost the player the
  // session: the sign-in stays, and only the calls fail.
  Client offline(nowhere, Session("ada"));
  ASSERT_TRUE(offline.Init());
  EXPECT_TRUE(offline.package.IsLoggedIn()) << "an SDK's cached session outlives a lost connection";
  EXPECT_FALSE(offline.Graph("me?fields=first_name")->error.empty());
}

// An answer nested without end is refused as it is parsed: printing its members for the game
// (100,000 arrays, about 200 KB) overflowed the stack.
TEST_F(SocialClient, AnAnswerNestedTooDeeplyIsRefused) {
  using kel::testing::CannedHttp;
  // Sends back whatever status and body Answer last set, which lets the test feed the client
  // replies of its own making.
  CannedHttp server;
  Client ada(server.url(), Session("deep"));
  ASSERT_TRUE(ada.Init());
  server.Answer(200, R"({"user_id":"u1","access_token":"t1","name":"Ada"})");
  ASSERT_TRUE(ada.LogIn("Ada")->error.empty());
  // An ASSERT inside a lambda leaves only the lambda, so after a missing result the test itself
  // goes on.
  auto expectRefused = [](const std::optional<SocialResult>& r) {
    ASSERT_TRUE(r.has_value());
    EXPECT_NE(r->error.find("deeper than 64 levels"), std::string::npos) << r->error;
    EXPECT_TRUE(r->resultDictionary.empty());
  };
  const std::string deep = R"({"data":)" + CannedHttp::NestedArrays(100000) + "}";
  // The client reads the body of a failed request too, for its error message, so the depth limit
  // has to hold for both statuses.
  for (int status : {200, 400}) {
    SCOPED_TRACE(status);
    server.Answer(status, deep);
    expectRefused(ada.Graph("me?fields=first_name"));
    std::optional<std::vector<SocialFriend>> friends;
    // Friends answers with two arguments where Ask expects one. This adapter stores the list first
    // and then passes the result on, so the list is there once Ask returns.
    expectRefused(ada.Ask([&](SocialCallback cb) {
      ada.package.Friends([&, cb](const SocialResult& r, const std::vector<SocialFriend>& f) {
        friends = f;
        cb(r);
      });
    }));
    EXPECT_TRUE(friends && friends->empty());
  }
  // One level inside the limit still reads: the answer's object and 63 arrays.
  server.Answer(200, R"({"data":)" + CannedHttp::NestedArrays(63) + "}");
  // The object is level 1 and the arrays are levels 2 to 64, exactly the limit. The arrays must
  // come back as the same text they were sent as.
  auto fine = ada.Graph("me");
  ASSERT_TRUE(fine.has_value());
  EXPECT_TRUE(fine->error.empty()) << fine->error;
  EXPECT_EQ(fine->resultDictionary["data"], CannedHttp::NestedArrays(63));
  // A sign-in answer nested too deeply signs nobody in.
  ada.package.LogOut();
  server.Answer(200,
                R"({"user_id":"u2","access_token":"t2","extra":)" + CannedHttp::NestedArrays(100000) + "}");
  // The id and the token in this answer are well formed; only the extra member is too deep. The
  // answer is refused as a whole, so its good parts are not used.
  expectRefused(ada.LogIn("Bo"));
  EXPECT_FALSE(ada.package.IsLoggedIn());
}

TEST_F(SocialClient, NoAnswerArrivesAfterThePackageIsGone) {
  // The test holds its own reference to the queue, so the queue outlives the package and can still
  // deliver what the package left in it.
  auto calls = std::make_shared<CallQueue>();
  bool answered = false;
  {
    HttpSocialPackage package(HttpSocialOptions{live.url(), Session("gone")}, calls);
    package.LogIn("Ada", [&](const SocialResult&) { answered = true; });
    package.GetAppLink([&](const SocialResult&) { answered = true; });
  }
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  // There is no engine here, so the loop calls Deliver itself. Both conditions count: work left
  // behind must still drain to zero pending calls, and draining it must not run the callbacks.
  while (calls->Pending() > 0 && std::chrono::steady_clock::now() < until) {
    calls->Deliver();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(calls->Pending(), 0);
  EXPECT_FALSE(answered);
}

// Post takes work for the worker thread, and that work returns the continuation which Deliver
// later runs on the calling thread. Later queues an answer with no work before it.
TEST(SocialCallQueue, CallsRunInOrderOffTheMainThreadAndAnswerOnDeliver) {
  CallQueue calls;
  std::mutex mutex;
  std::vector<int> worked;
  std::vector<int> answered;
  bool offMain = true;
  const std::thread::id main = std::this_thread::get_id();
  for (int i = 0; i < 20; ++i)
    calls.Post([&, i]() -> CallQueue::Continuation {
      {
        // The lock covers what the worker writes. The list of answers needs none, since it is
        // touched only on this thread, inside Deliver.
        std::lock_guard<std::mutex> lock(mutex);
        worked.push_back(i);
        // Once false this stays false, so a single call run on the main thread fails the test.
        offMain = offMain && std::this_thread::get_id() != main;
      }
      return [&, i] { answered.push_back(i); };
    });
  calls.Later([&] { answered.push_back(100); });
  EXPECT_TRUE(answered.empty()) << "nothing is answered before Deliver";
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (calls.Pending() > 0 && std::chrono::steady_clock::now() < until) {
    calls.Deliver();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<int> inOrder(20);
  for (int i = 0; i < 20; ++i) inOrder[i] = i;
  EXPECT_EQ(worked, inOrder);
  EXPECT_TRUE(offMain);
  // The answer from Later has no promised place among the twenty others, so it is taken out before
  // their order is compared.
  answered.erase(std::remove(answered.begin(), answered.end(), 100), answered.end());
  EXPECT_EQ(answered, inOrder);
  EXPECT_EQ(calls.Deliver(), 0);
}

TEST(SocialPackageInstall, TheClientInstallsItselfIntoTheEngine) {
  Engine engine;
  HttpSocialPackage& installed =
      HttpSocialPackage::InstallInto(engine, HttpSocialOptions{"http://127.0.0.1:1", "/nonexistent/s.json"});
  EXPECT_EQ(&SocialPackage::Get(), &installed);
  ASSERT_NE(engine.Get<CallQueuePump>(), nullptr);
  // The pump and the package must hold the same queue; with two different ones, frames would
  // deliver nothing the package had posted.
  EXPECT_EQ(engine.Get<CallQueuePump>()->calls(), installed.calls());
  bool answered = false;
  installed.GetAppLink([&](const SocialResult&) { answered = true; });
  EXPECT_FALSE(answered);
  // A single frame is enough because the app link is answered without the service; nothing has to
  // be reachable at the address given above.
  engine.Frame(1.f / 60.f);
  EXPECT_TRUE(answered) << "the engine's frame delivers the answers";
  // The installed package is global, so it is taken out before the engine goes. Get still returns
  // a package afterwards, one that reports itself as not initialized.
  SocialPackage::Install(nullptr);
  EXPECT_FALSE(SocialPackage::Get().IsInitialized());
}

}  // namespace
