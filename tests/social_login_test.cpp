// The login controller's social paths in the real menu scene: sign-in and its first name and
// picture, sign-out, invitations, shares and the app link, over a scripted social package whose
// answers come later (when the test drains them); then the menu's own dialogs, and the whole
// sign-in and invitation through those dialogs against a live kelvara-social.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "app/Game.h"
#include "platform/backend/GameBackend.h"
#include "platform/engine/Log.h"
#include "platform/phone/Toast.h"
#include "platform/social/HttpSocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/FacebookLogin.h"
#include "profile/SocialDialogsHost.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "social/PngWriter.h"
#include "support/HeadlessGame.h"
#include "support/LiveSocial.h"

namespace fs = std::filesystem;
using kel::FacebookLogin;
using kel::SocialDialogsHost;
using nlohmann::json;

namespace {

// This id stands in the sign-in answers, is the script's default user id, and ends the request
// node names, so a request 555 for this player is the node "555_100000000000001".
constexpr const char* kUserId = "100000000000001";
// Both queries serve as keys in the script's `graph` map, which is searched by the whole string.
// If the controller spells its query differently by one character, the answer becomes "no such
// node".
constexpr const char* kFirstName = "me?fields=first_name";
constexpr const char* kPicture = "me/picture?type=square&width=100&height=100&redirect=false";
constexpr const char* kPictureUrl = "http://pictures.test/me.png";

// A graph answer as the HTTP client makes it from the service's JSON.
eng::SocialResult Answer(const json& j) { return eng::SocialResultOf(200, j.dump(), ""); }
// A failure is carried by `error` alone; the dictionary and the cancelled flag stay as a new
// result has them.
eng::SocialResult Failed(const std::string& error) {
  eng::SocialResult r;
  r.error = error;
  return r;
}

// A picture file of one colour, as a download brings it.
std::string Png(int side, uint8_t r, uint8_t g, uint8_t b) {
  // Three bytes a pixel, so a picture of side 6 comes to 36 pixels and 108 bytes before encoding.
  std::vector<uint8_t> rgb;
  for (int i = 0; i < side * side; ++i) rgb.insert(rgb.end(), {r, g, b});
  return social::EncodePng(side, side, rgb);
}

// A social package that answers from a script, never inside the call: every answer waits in a
// queue until the test drains it, as a network would make it wait.
class ScriptedSocial : public eng::SocialPackage {
 public:
  // Noted when the call is made, not when it is answered, so a query shows up here even while its
  // answer still waits in the queue.
  struct Sent {
    std::string query;
    eng::GraphMethod method;
  };
  // AppRequest fills this by position, so a field moved here must be moved there too.
  struct Invite {
    std::string message, data, title;
    std::vector<std::string> to;
    int max = 0;
  };

  // UserId and AccessToken give empty strings while this is false, whatever `userId` holds. A test
  // may set it before the game starts to stand for a session kept from earlier.
  bool loggedIn = false;
  std::string userId = kUserId;
  // The answers to sign-in, graph, picture, invitation and share calls are read when the queue is
  // drained, so a test may still change them after the call. The app link is the exception: its
  // answer is built at the call.
  eng::SocialResult login;                         // what the sign-in answers
  std::map<std::string, eng::SocialResult> graph;  // by query; others fail
  std::map<std::string, std::string> pictures;     // by address; others fail
  eng::SocialResult invite, share;
  std::string appLink;
  std::vector<Sent> sent;
  std::vector<Invite> invites;
  int shares = 0, logOuts = 0;
  eng::SocialDialogs dialogs;

  // Each answer is taken off the queue before it runs, because it may make new calls that add to
  // the same queue. Those are run too, so a chain such as sign-in, first name, picture address and
  // picture file can finish in one drain.
  void Drain() {
    while (!queue_.empty()) {
      auto next = std::move(queue_.front());
      queue_.pop_front();
      next();
    }
  }
  std::vector<std::string> Queries(eng::GraphMethod method) const {
    std::vector<std::string> out;
    for (const Sent& s : sent)
      if (s.method == method) out.push_back(s.query);
    return out;
  }

  // Ready from the start, so code that asks first need not wait; code that calls Init still gets
  // its answer from the queue.
  bool IsInitialized() const override { return true; }
  void Init(std::function<void()> done) override {
    Later([done] { done(); });
  }
  bool IsLoggedIn() const override { return loggedIn; }
  std::string UserId() const override { return loggedIn ? userId : ""; }
  std::string AccessToken() const override { return loggedIn ? "token" : ""; }
  // A cancel can come as the flag or as the text "true" under "cancelled" in the dictionary, and
  // both leave the player signed out. `loggedIn` is set before the callback runs, so the
  // controller already finds a user id and token when it handles the answer.
  void LogInWithReadPermissions(eng::SocialCallback cb) override {
    Later([this, cb] {
      auto said = login.resultDictionary.find("cancelled");
      const bool cancelled =
          login.cancelled || (said != login.resultDictionary.end() && said->second == "true");
      if (login.error.empty() && !cancelled) loggedIn = true;
      cb(login);
    });
  }
  // The permissions asked for make no difference to the script; both ways of signing in give the
  // same answer.
  void LogIn(const std::string&, eng::SocialCallback cb) override { LogInWithReadPermissions(cb); }
  void LogOut() override {
    ++logOuts;
    loggedIn = false;
  }
  // The answer depends on the query and not on the method, so a GET and a DELETE of one node get
  // the same result. A call without a callback is still recorded, which lets tests check a DELETE
  // nobody waits for.
  void API(const std::string& query, eng::GraphMethod method, eng::SocialCallback cb) override {
    sent.push_back({query, method});
    Later([this, query, cb] {
      auto it = graph.find(query);
      if (cb) cb(it == graph.end() ? Failed("no such node") : it->second);
    });
  }
  void AppRequest(const std::string& message, const std::vector<std::string>& to, int max,
                  const std::string& data, const std::string& title, eng::SocialCallback cb) override {
    invites.push_back({message, data, title, to, max});
    Later([this, cb] { cb(invite); });
  }
  void ShareLink(const std::string&, const std::string&, const std::string&, const std::string&,
                 eng::SocialCallback cb) override {
    ++shares;
    Later([this, cb] { cb(share); });
  }
  // With no link scripted the answer is an empty object and not an error: a player who opened the
  // game without a link is an ordinary case.
  void GetAppLink(eng::SocialCallback cb) override {
    eng::SocialResult r = appLink.empty() ? Answer(json::object()) : Answer({{"url", appLink}});
    Later([r, cb] { cb(r); });
  }
  void Friends(eng::FriendsCallback cb) override {
    Later([cb] { cb({}, {}); });
  }
  // The callback takes the error first and the file's bytes second; an empty error means the bytes
  // are good to read.
  void FetchPicture(const std::string& url, eng::PictureCallback cb) override {
    Later([this, url, cb] {
      auto it = pictures.find(url);
      if (it == pictures.end()) return cb("the picture address answered 404", "");
      cb("", it->second);
    });
  }
  void SetAppLink(const std::string& url) override { appLink = url; }
  // Kept where a test can reach them, so it can open the menu's dialogs just as a real package
  // would.
  void SetDialogs(eng::SocialDialogs d) override { dialogs = std::move(d); }

 private:
  // The queued functions hold `this`, which is sound because the queue is part of the package and
  // goes with it.
  void Later(std::function<void()> f) { queue_.push_back(std::move(f)); }
  std::deque<std::function<void()>> queue_;
};

// No backend, kept by the game as a test's own: every save and restore fails at once.
struct NoBackend : eng::OfflineGameBackend {};

// The game in headless mode on the real menu scene, with the scripted package installed first.
class SocialLogin : public kel::testing::HeadlessGame {
 protected:
  // The backend has to be in place before the base class sets up, so that no start of the game
  // finds another one.
  void SetUp() override {
    eng::GameBackend::Install(std::make_unique<NoBackend>());
    HeadlessGame::SetUp();
  }
  // The game goes first, since its scene may still call the package and the backend while it is
  // torn down.
  void TearDown() override {
    game.reset();
    eng::SocialPackage::Install(nullptr);
    eng::GameBackend::Install(nullptr);
    HeadlessGame::TearDown();
  }
  // A fresh package for the next start; `prefs` writes stored settings as an earlier run would.
  ScriptedSocial& Package() {
    // The installed slot owns the package and `social` only borrows it, so the pointer is good
    // until the next Install. Call this before Start, and script whatever the start itself will
    // ask for in between.
    auto p = std::make_unique<ScriptedSocial>();
    social = p.get();
    eng::SocialPackage::Install(std::move(p));
    return *social;
  }
  // The running game is dropped before the earlier run writes its settings, so two games never
  // share the store here. The fatal-failure wrappers are needed because a failed ASSERT inside a
  // helper leaves only that helper.
  void Start(const std::function<void()>& prefs = {}) {
    game.reset();
    ASSERT_NO_FATAL_FAILURE(EarlierRun(Headless(1), prefs));
    ASSERT_NO_FATAL_FAILURE(StartGame(Headless(1)));
    // 70 frames of 1/60 s make about 1.17 s of game time.
    Settle(70);  // past the level table's set-up, a second in
    fb = FacebookLogin::instance;
    ASSERT_NE(fb, nullptr);
    // Taken here so that tests can look for failures that were only logged while the scene came
    // up.
    startLog = eng::Log::TakeRecent();
  }
  // Lets every queued answer and what it sets off run.
  void Settle(int frames = 6) {
    for (int i = 0; i < frames; ++i) {
      social->Drain();
      game->Frame(1 / 60.f);
    }
  }
  // Settles after the tap, so by the time it returns the answers set off by the button have
  // normally been handled as well.
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
    Settle();
  }
  // An object counts as active only if its parents are active too, and one that is not found
  // counts as inactive.
  bool Active(const std::string& name) {
    auto* o = game->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  std::string Label(const std::string& name) { return game->LabelText(name).value_or("<none>"); }
  // The avatar's picture sits two levels below the button, as the first child of its first child;
  // the button's own image carries the selection tint instead.
  eng::TextureRef Button0Picture() {
    return fb->avatars[0]->GetChild(0)->GetChild(0)->GetComponent<eng::Image>()->sprite;
  }
  bool LogSays(const std::vector<std::string>& log, const std::string& what) {
    for (const std::string& line : log)
      if (line.find(what) != std::string::npos) return true;
    return false;
  }
  // The settings an earlier run of a social player would leave. No coins or XP are written, so
  // tests that need a balance set it themselves or count from the default.
  static void SignedInAs(const std::string& name) {
    eng::Prefs::SetString(kel::keys::NAME, name);
    eng::Prefs::SetInt(kel::keys::AVATAR, FacebookLogin::FACEBOOK_PROFILE_AVATAR);
    eng::Prefs::SetInt(kel::keys::EXISTING_PLAYER, 0);
  }
  static void Guest() {
    eng::Prefs::SetString(kel::keys::NAME, "Guest1234");
    eng::Prefs::SetInt(kel::keys::EXISTING_PLAYER, 0);
  }
  // Each case of a table on a device of its own, with a fresh package, as a guest.
  void StartGuestOnAFreshDevice() {
    // The order matters: a new device first, then its package, then the start that uses both.
    FreshDevice();
    Package();
    Start(Guest);
  }
  // The same, signed in: invitations and shares go through the player's social account.
  void StartSignedInOnAFreshDevice() {
    FreshDevice();
    Package();
    // Set before Start, because the controller looks at the session while the scene comes up.
    social->loggedIn = true;
    Start([] { SignedInAs("Ada"); });
  }
  // Everything a sign-in asks for afterwards: the first name, the picture's address, and the file
  // at that address. The file is 6 by 6 with red 200, which is what IsPicture looks for to tell it
  // from the game's own avatars.
  void ScriptNewPlayer() {
    social->graph[kFirstName] = Answer({{"first_name", "Ada"}, {"id", kUserId}});
    social->graph[kPicture] = Answer({{"data", {{"url", kPictureUrl}, {"width", 100}, {"height", 100}}}});
    social->pictures[kPictureUrl] = Png(6, 200, 30, 40);
  }

  // Both pointers are borrowed: `social` changes with each Package and `fb` with each Start, so
  // neither should be copied across cases.
  ScriptedSocial* social = nullptr;
  FacebookLogin* fb = nullptr;
  std::vector<std::string> startLog;
};

// One pixel is enough for a picture of one colour. It is read at (2, 2), so the side must be at
// least 3.
bool IsPicture(const eng::TextureRef& t, int side, uint8_t r) {
  return t && t->width == side && t->at(2, 2)[0] == r;
}

TEST_F(SocialLogin, ANewSocialPlayerGetsTheFirstNameAndThePicture) {
  Package();
  // No earlier settings, so the game opens on the login panel.
  Start();
  ASSERT_TRUE(Active("FacebookLogin.loginPanel"));
  ScriptNewPlayer();
  social->login = Answer({{"user_id", kUserId}, {"first_name", "Ada"}});
  Tap("FacebookLogin.Login");
  Settle();

  ASSERT_TRUE(social->loggedIn);
  EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::NAME, ""), "Ada");
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::AVATAR, 7), FacebookLogin::FACEBOOK_PROFILE_AVATAR);
  EXPECT_FALSE(Active("FacebookLogin.loginPanel"));
  EXPECT_TRUE(Active("FacebookLogin.profilePanel"));
  EXPECT_FALSE(Active("FacebookLogin.loader"));
  EXPECT_EQ(fb->playerName->text, "Ada");
  // The downloaded picture, decoded: the profile, avatar button 0 (selected) and both of
  // LevelManager's slots.
  const eng::TextureRef shown = fb->uPic->sprite;
  // Both the size and the colour are checked, so an avatar that merely looks filled does not pass.
  // The comparisons below then ask for this very texture in each place, not just an equal one.
  EXPECT_TRUE(IsPicture(shown, 6, 200));
  EXPECT_EQ(Button0Picture(), shown);
  EXPECT_EQ(fb->selectedAvatar, fb->avatars[0]);
  const eng::Color tint = fb->avatars[0]->GetComponent<eng::Image>()->color;
  EXPECT_EQ(tint.r, fb->avatarSelectedColor.r);
  EXPECT_EQ(tint.a, fb->avatarSelectedColor.a);
  auto* lm = kel::LevelManager::getInstance();
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->GetFacebookImage(), shown);
  EXPECT_EQ(lm->GetPlayerImage(), shown);
  // The settings button now signs out.
  EXPECT_EQ(fb->facebookButton->sprite, fb->logOutSprite);
  EXPECT_EQ(Label("FacebookLogin.facebookButtonText"), "Log out");
}

// Each case goes through one of two ways in: the login panel of a new player, or the settings
// button of a guest who already has a name.
TEST_F(SocialLogin, AFailedOrCancelledSignInChangesNothing) {
  struct Case {
    const char* what;
    eng::SocialResult answer;
    bool guest;  // signing in from the settings, with a profile
  };
  eng::SocialResult cancelled;
  cancelled.cancelled = true;
  const Case cases[] = {
      {"error on the login panel", Failed("the social service answered 500"), false},
      {"cancelled on the login panel", cancelled, false},
      {"cancel in the dictionary", Answer({{"cancelled", true}}), false},
      {"error from the settings", Failed("offline"), true},
      {"cancelled from the settings", cancelled, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDevice();
    Package();
    Start(c.guest ? std::function<void()>(Guest) : std::function<void()>());
    // The name and picture are ready to be had, so if nothing changes it is because the sign-in
    // was refused and not because later answers failed.
    ScriptNewPlayer();
    social->login = c.answer;
    const eng::TextureRef before = kel::LevelManager::getInstance()->GetPlayerImage();
    eng::Toast::Clear();
    if (c.guest) {
      Tap("ShowSettings");
      Tap("FacebookLogin.facebookButton");
    } else {
      Tap("FacebookLogin.Login");
    }
    Settle();
    EXPECT_FALSE(social->loggedIn);
    EXPECT_TRUE(Active("FacebookLogin.loginPanel"));  // from the settings too: sign in or play on as a guest
    // A new player still has no stored name, while a guest keeps the one from the earlier run.
    EXPECT_EQ(eng::Prefs::HasKey(kel::keys::NAME), c.guest);
    if (c.guest) {
      EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::NAME, ""), "Guest1234");
    }
    EXPECT_FALSE(eng::Prefs::HasKey(kel::keys::AVATAR));
    // No graph query may follow a refused sign-in, not even one for the name.
    EXPECT_TRUE(social->sent.empty());
    EXPECT_EQ(kel::LevelManager::getInstance()->GetPlayerImage(), before);
    EXPECT_EQ(fb->facebookButton->sprite, fb->logInSprite);
    // A failure is told to the player; a cancel is his own choice and needs no word.
    EXPECT_EQ(eng::Toast::Current().empty(), c.answer.error.empty()) << eng::Toast::Current();
  }
}

// The picture takes three steps, and each case breaks one of them: the graph answer, the address
// inside it, or the file behind the address. Whichever breaks, the player keeps the name and the
// built-in pictures.
TEST_F(SocialLogin, APictureThatCannotBeHadLeavesThePictures) {
  struct Case {
    const char* what;
    std::optional<eng::SocialResult> answer;
    std::optional<std::string> file;
    // Searched for as part of a log line, so the spelling must follow what the game logs, letter
    // for letter.
    const char* logged;
  };
  const json withUrl = {{"data", {{"url", kPictureUrl}}}};
  // A case without a file leaves the address unknown to the script, which then answers 404. The
  // cut-off PNG keeps 40 bytes: the 8-byte signature and the 25-byte header chunk are whole, so it
  // starts like a real picture and breaks off 7 bytes into the next chunk.
  const Case cases[] = {
      {"graph error", Failed("boom"), std::nullopt, "ProfiilePicCallBack Error"},
      {"no address", Answer({{"data", {{"width", 100}}}}), std::nullopt, "no picture address"},
      {"address not text", Answer({{"data", {{"url", 5}}}}), std::nullopt, "no picture address"},
      {"download fails", Answer(withUrl), std::nullopt, "did not download"},
      {"not a picture", Answer(withUrl), std::string("<html>nope</html>"), "cannot be read"},
      {"a cut-off PNG", Answer(withUrl), Png(6, 1, 2, 3).substr(0, 40), "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The device is shared by all cases here; SignedInAs writes the same name and avatar again
    // before each start.
    Package();
    social->loggedIn = true;
    if (c.answer) social->graph[kPicture] = *c.answer;
    if (c.file) social->pictures[kPictureUrl] = *c.file;
    Start([] { SignedInAs("Ada"); });
    EXPECT_TRUE(LogSays(startLog, c.logged));
    EXPECT_EQ(fb->uPic->sprite, kel::DefaultAvatar());
    EXPECT_EQ(Button0Picture(), kel::Avatars()[0]);
    // This slot holds a downloaded picture only, so it stays null instead of taking the default
    // avatar.
    EXPECT_EQ(kel::LevelManager::getInstance()->GetFacebookImage(), nullptr);
    EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::NAME, ""), "Ada");
  }
}

TEST_F(SocialLogin, LoggingOutKeepsCoinsAndXpAndMakesAGuest) {
  Package();
  social->loggedIn = true;
  ScriptNewPlayer();
  // The session and the settings agree here, so the picture is fetched during the start and button
  // 0 already shows it before the log-out.
  Start([] {
    SignedInAs("Ada");
    eng::Prefs::SetInt(kel::keys::COINS, 12000);
    eng::Prefs::SetInt(kel::keys::XP, 300);
    eng::Prefs::SetInt(kel::keys::GEMS, 40);
  });
  ASSERT_TRUE(IsPicture(Button0Picture(), 6, 200));
  EXPECT_EQ(fb->facebookButton->sprite, fb->logOutSprite);

  Tap("ShowSettings");
  Tap("FacebookLogin.facebookButton");
  EXPECT_EQ(social->logOuts, 1);
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, -1), 12000);
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::XP, -1), 300);
  // Gems do not survive the log-out, unlike coins and XP. The fallback of -1 shows that a zero was
  // really stored and the key not just removed.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::GEMS, -1), 0);
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::AVATAR, -1), 0);
  const std::string name = eng::Prefs::GetStringOr(kel::keys::NAME, "");
  // The number runs from 1000 to 9999: Guest1234 fits, Guest0999 does not.
  EXPECT_TRUE(std::regex_match(name, std::regex("Guest[1-9][0-9]{3}"))) << name;
  EXPECT_EQ(fb->playerName->text, name);
  EXPECT_EQ(fb->uPic->sprite, fb->defaultAvatar);
  EXPECT_EQ(Button0Picture(), fb->defaultAvatar);
  EXPECT_EQ(kel::LevelManager::getInstance()->GetPlayerImage(), fb->defaultAvatar);
  EXPECT_EQ(fb->SelectedAvatarIndex(), 0);
  EXPECT_EQ(fb->facebookButton->sprite, fb->logInSprite);
  EXPECT_EQ(Label("FacebookLogin.facebookButtonText"), "Log in");

  // The same button signs in again.
  social->login = Answer({{"user_id", kUserId}});
  Tap("FacebookLogin.facebookButton");
  Settle();
  EXPECT_TRUE(social->loggedIn);
  EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::NAME, ""), "Ada");
  EXPECT_EQ(fb->facebookButton->sprite, fb->logOutSprite);
  EXPECT_FALSE(Active("MenuManager.settingsPanel"));  // the login ends on the home screen
}

// Each distinct, well-formed recipient is worth 2000 coins, and no more than two are paid.
// "111,222,333" therefore pays 4000, "111,111" pays 2000, and "111,../x," pays 2000 because
// neither "../x" nor the empty last part counts as an id.
TEST_F(SocialLogin, AnInvitationPaysForDistinctRecipientsUpToTwo) {
  struct Case {
    const char* what;
    eng::SocialResult answer;
    int paid;
  };
  eng::SocialResult cancelled;
  cancelled.cancelled = true;
  // Recipients are listed although the dialog was cancelled, to show that the cancel wins and pays
  // nothing.
  cancelled.resultDictionary["to"] = "111,222";
  const Case cases[] = {
      {"two friends", Answer({{"request", "9"}, {"to", "111,222"}}), 4000},
      {"one friend", Answer({{"request", "9"}, {"to", "111"}}), 2000},
      {"the same friend twice", Answer({{"request", "9"}, {"to", "111,111"}}), 2000},
      {"more than were asked for", Answer({{"request", "9"}, {"to", "111,222,333"}}), 4000},
      {"an id that is no id", Answer({{"request", "9"}, {"to", "111,../x,"}}), 2000},
      {"nobody", Answer({{"request", "9"}, {"to", ""}}), 0},
      {"cancelled", cancelled, 0},
      {"failed", Failed("at most 2 recipients may be chosen"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSignedInOnAFreshDevice();
    social->invite = c.answer;
    Tap("FacebooInviteClicked");
    Tap("InviteFacebookFriends");
    ASSERT_EQ(social->invites.size(), 1u);
    const auto& sent = social->invites[0];
    EXPECT_EQ(sent.message, "Download Quillfen");
    EXPECT_EQ(sent.data, "invite");
    EXPECT_EQ(sent.title, "Invite & Get Coins");
    EXPECT_EQ(sent.max, 2);
    // Nobody is chosen beforehand; the player picks the friends in the dialog.
    EXPECT_TRUE(sent.to.empty());
    // A player starts with 5000 coins, and the same number as fallback makes the check work
    // whether or not a balance was stored. One friend gives 5000 + 2000 = 7000.
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, 5000), 5000 + c.paid);
    EXPECT_EQ(fb->playerCoins->text, kel::MenuManager::getRepresentationcoins(5000 + c.paid));
    // The XP is for the invitation and not for each friend: 30 for one recipient and 30 for two.
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::XP, 0), c.paid ? 30 : 0);
    EXPECT_EQ(Active("MenuManager.adRewardedPanel"), c.paid > 0);
    if (c.paid) {
      EXPECT_EQ(Label("MenuManager.rewardMessage"),
                "You have received " + std::to_string(c.paid) + " coins.");
    }
  }
}

// A paid share adds 500 coins and 30 XP. It needs "posted" to be true and no cancel; an answer
// with just a post id is not enough.
TEST_F(SocialLogin, AShareIsPaidOnlyWhenPosted) {
  struct Case {
    const char* what;
    eng::SocialResult answer;
    bool paid;
  };
  // Two signs that contradict each other: the post is reported as made, yet the cancel decides and
  // nothing is paid.
  eng::SocialResult cancelledButPosted = Answer({{"posted", true}});
  cancelledButPosted.cancelled = true;
  const Case cases[] = {
      {"posted", Answer({{"id", "1_2"}, {"posted", true}}), true},
      {"not posted", Answer({{"id", "1_2"}, {"posted", false}}), false},
      {"no posted value", Answer({{"id", "1_2"}}), false},
      {"cancelled", eng::CancelledSocialResult(), false},
      {"cancelled, posted all the same", cancelledButPosted, false},
      {"failed", Failed("nobody is signed in"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSignedInOnAFreshDevice();
    social->share = c.answer;
    Tap("FacebooInviteClicked");
    Tap("MenuManager.ShareFacebook");
    EXPECT_EQ(social->shares, 1);
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, 5000), c.paid ? 5500 : 5000);
    EXPECT_EQ(fb->playerCoins->text, c.paid ? "5500" : "5000");
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::XP, 0), c.paid ? 30 : 0);
    EXPECT_EQ(Active("MenuManager.adRewardedPanel"), c.paid);
  }
}

// A guest has no social account to invite or share from: each button says so and offers the
// sign-in, and sends nothing; once signed in the same button invites or shares.
TEST_F(SocialLogin, AGuestIsAskedToSignInToInviteOrShare) {
  struct Case {
    const char* button;
    const char* told;
  };
  const Case cases[] = {{"InviteFacebookFriends", "Sign in to invite"},
                        {"MenuManager.ShareFacebook", "Sign in to share"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    StartGuestOnAFreshDevice();
    ScriptNewPlayer();
    // The sign-in will succeed, so one tap on the button leads from the toast through to a
    // signed-in player.
    social->login = Answer({{"user_id", kUserId}});
    eng::Toast::Clear();
    Tap("FacebooInviteClicked");
    Tap(c.button);
    EXPECT_NE(eng::Toast::Current().find(c.told), std::string::npos) << eng::Toast::Current();
    EXPECT_TRUE(social->invites.empty());
    EXPECT_EQ(social->shares, 0);
    EXPECT_TRUE(social->loggedIn);  // the offered sign-in went through
    EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::NAME, ""), "Ada");
    // Signing in does not carry out the invitation or share by itself, so the panel is opened and
    // the button tapped once more.
    Tap("FacebooInviteClicked");
    Tap(c.button);
    // Each case uses one of the two buttons, so the sum is 1 whichever it was.
    EXPECT_EQ(social->invites.size() + social->shares, 1u);
  }
}

// The id is taken from request_ids only when a &ref= follows it, and both it and the user id must
// be plain, since they become part of a graph path. Letters, digits and a hyphen pass, as "8a-Z"
// shows; a slash, question mark, comma, dots or nothing at all do not. Request 555 becomes
// "/555_100000000000001".
TEST_F(SocialLogin, TheAppLinkAsksOnlyForAPlainRequestId) {
  struct Case {
    const char* what;
    std::string link;
    std::string userId;
    std::optional<std::string> asked;
  };
  const std::string base = "http://social.test/applink";
  const std::string me = kUserId;
  const Case cases[] = {
      {"no link", "", me, std::nullopt},
      {"no query", base, me, std::nullopt},
      {"no ref", base + "?request_ids=555", me, std::nullopt},
      {"request_ids after &ref=", base + "?x=1&ref=notif&request_ids=555", me, std::nullopt},
      {"empty id", base + "?request_ids=&ref=notif", me, std::nullopt},
      {"an id with a slash", base + "?request_ids=55/me&ref=notif", me, std::nullopt},
      {"an id with a question mark", base + "?request_ids=55?x&ref=notif", me, std::nullopt},
      {"an id that climbs", base + "?request_ids=..&ref=notif", me, std::nullopt},
      {"two ids", base + "?request_ids=555,556&ref=notif", me, std::nullopt},
      {"a user id that is no id", base + "?request_ids=555&ref=notif", "1/../2", std::nullopt},
      {"a good one", base + "?request_ids=555&ref=notif", me, "/555_" + me},
      {"a good one after other values", base + "?fb=1&request_ids=8a-Z&ref=bookmarks", me, "/8a-Z_" + me},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package();
    social->loggedIn = true;
    social->userId = c.userId;
    social->appLink = c.link;
    Start([] { SignedInAs("Ada"); });
    std::vector<std::string> requests;
    // The name and picture queries begin with "me", so a leading slash picks out the request
    // nodes.
    for (const std::string& q : social->Queries(eng::GraphMethod::GET))
      if (q.rfind("/", 0) == 0) requests.push_back(q);
    EXPECT_EQ(requests, c.asked ? std::vector<std::string>{*c.asked} : std::vector<std::string>{});
    // The script knows none of these nodes, so the good requests are answered with an error, and a
    // request that could not be read is not deleted.
    EXPECT_TRUE(social->Queries(eng::GraphMethod::DELETE).empty());
  }
}

// Reading a request uses it up: it is deleted whether or not it opened a room. The path to delete
// is made from the id in the answer, so an answer with the id "../555" deletes nothing.
TEST_F(SocialLogin, AnAppRequestOpensItsRoomOrIsOnlyDeleted) {
  struct Case {
    const char* what;
    json answer;
    std::optional<std::string> room;
    std::optional<std::string> deleted;
  };
  const std::string node = std::string("555_") + kUserId;
  const Case cases[] = {
      {"a room code", {{"id", node}, {"data", "4821"}}, "4821", "/" + node},
      {"an invitation", {{"id", node}, {"data", "invite"}}, std::nullopt, "/" + node},
      {"no data", {{"id", node}}, std::nullopt, "/" + node},
      {"an id that is no id", {{"id", "../555"}, {"data", "invite"}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package();
    social->loggedIn = true;
    social->appLink = "http://social.test/applink?request_ids=555&ref=notif";
    // The key is the path built from the link's id and the user's; the id inside the answer may
    // differ, as the last case has it.
    social->graph["/" + node] = Answer(c.answer);
    Start([] { SignedInAs("Ada"); });
    EXPECT_EQ(Active("MenuManager.roomIdPanel"), c.room.has_value());
    if (c.room) {
      // The code from the request is already filled in when the panel opens.
      EXPECT_EQ(kel::MenuManager::instance->roomNameField->text(), *c.room);
    }
    const auto deletes = social->Queries(eng::GraphMethod::DELETE);
    EXPECT_EQ(deletes, c.deleted ? std::vector<std::string>{*c.deleted} : std::vector<std::string>{});
  }
}

// The dialogs as the package sees them: hooks while the menu lives, answers from the buttons and
// the back key, a cancel for whatever is open when the scene goes.
TEST_F(SocialLogin, TheDialogsAnswerFromTheirButtons) {
  Package();
  Start(Guest);
  ASSERT_TRUE(social->dialogs.askName && social->dialogs.pickFriends && social->dialogs.confirmShare);

  // Filled by callbacks in the order the dialogs close; an empty optional is a cancel. The
  // callbacks hold this by reference, and the last one runs when the scene is left, near the end
  // of the test.
  std::vector<std::optional<std::string>> names;
  auto ask = [&] { social->dialogs.askName([&](std::optional<std::string> n) { names.push_back(n); }); };
  ask();
  Settle();
  ASSERT_TRUE(Active("SocialDialogs.signInDialog"));
  eng::Toast::Clear();
  Tap("SocialDialogs.SignIn");  // no name yet: the dialog stays and says what it needs
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(Active("SocialDialogs.signInDialog"));
  EXPECT_NE(eng::Toast::Current().find("name"), std::string::npos) << eng::Toast::Current();
  std::string why;
  ASSERT_TRUE(game->TypeText("SocialDialogs.nameInput", "Ada <b>L</b>", &why)) << why;
  Tap("SocialDialogs.SignIn");
  ASSERT_EQ(names.size(), 1u);
  // The name comes back just as typed, with its markup characters untouched.
  EXPECT_EQ(names[0], "Ada <b>L</b>");
  EXPECT_FALSE(Active("SocialDialogs.signInDialog"));
  ask();
  Settle();
  Tap("SocialDialogs.CancelSignIn");
  ask();
  Settle();
  game->Back();
  Settle();
  // One typed name, one cancel by the button and one by the back key: each dialog answered exactly
  // once.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1], std::nullopt);
  EXPECT_EQ(names[2], std::nullopt);
  EXPECT_FALSE(Active("SocialDialogs.signInDialog"));
  EXPECT_FALSE(Active("MenuManager.quitPanel"));  // the back key closed the dialog, not the game

  std::vector<std::optional<std::vector<std::string>>> picks;
  auto pick = [&](std::vector<eng::SocialFriend> friends, int max) {
    social->dialogs.pickFriends(friends, max, [&](auto ids) { picks.push_back(ids); });
    Settle();
  };
  pick({{"111", "Bob"}, {"222", "Cy <i>x</i>"}, {"333", "Di"}}, 2);
  ASSERT_TRUE(Active("SocialDialogs.friendPicker"));
  EXPECT_EQ(Label("SocialDialogs.friendsNote"), "Choose up to 2 friends");
  EXPECT_FALSE(Active("SocialDialogs.NextFriends"));
  Tap("SocialDialogs.ToggleFriend:2");
  Tap("SocialDialogs.ToggleFriend:0");
  // Goes to the game directly because this tap must be refused, and the fixture's Tap would report
  // that as a failure.
  EXPECT_FALSE(game->Tap("SocialDialogs.ToggleFriend:1", &why));  // the limit is reached
  Tap("SocialDialogs.ToggleFriend:0");                            // let one go
  Tap("SocialDialogs.ToggleFriend:1");
  Tap("SocialDialogs.SendRequest");
  ASSERT_EQ(picks.size(), 1u);
  // The ids follow the order of the friend list, not of the taps: friend 2 was chosen before
  // friend 1, yet "222" comes before "333".
  EXPECT_EQ(picks[0], (std::vector<std::string>{"222", "333"}));
  EXPECT_FALSE(Active("SocialDialogs.friendPicker"));

  pick({}, 2);
  EXPECT_EQ(Label("SocialDialogs.friendsNote"), "No friends to invite yet");
  Tap("SocialDialogs.CancelRequest");
  // Closing the picker gives no list at all, which differs from a list with nobody in it.
  EXPECT_EQ(picks.back(), std::nullopt);

  // More friends than a page holds: the rest are a page further on.
  std::vector<eng::SocialFriend> many;
  for (int i = 0; i < 8; ++i) many.push_back({std::to_string(100 + i), "F" + std::to_string(i)});
  pick(many, 2);
  EXPECT_FALSE(Active("SocialDialogs.ToggleFriend:7"));
  Tap("SocialDialogs.NextFriends");
  // Rows are numbered by their place in the whole list and not on the page, so row 7 on the second
  // page is the friend with id "107".
  Tap("SocialDialogs.ToggleFriend:7");
  Tap("SocialDialogs.SendRequest");
  EXPECT_EQ(picks.back(), (std::vector<std::string>{"107"}));

  std::vector<bool> posts;
  social->dialogs.confirmShare("https://kelvara.test/", [&](bool post) { posts.push_back(post); });
  Settle();
  EXPECT_EQ(Label("SocialDialogs.shareLink"), "https://kelvara.test/");
  Tap("SocialDialogs.PostShare");
  social->dialogs.confirmShare("https://kelvara.test/", [&](bool post) { posts.push_back(post); });
  Settle();
  Tap("SocialDialogs.CancelShare");
  // Both buttons answer: true for posting, false for the cancel.
  EXPECT_EQ(posts, (std::vector<bool>{true, false}));

  // Leaving the menu cancels what is open and takes the hooks back.
  ask();
  Settle();
  game->engine().LoadScene("CarromOffline");
  Settle();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], std::nullopt);
  // With the hook gone, the package can no longer call into a menu that has been destroyed.
  EXPECT_FALSE(social->dialogs.askName);
  EXPECT_EQ(SocialDialogsHost::instance, nullptr);
}

// The real client against the service: the sign-in dialog typed and confirmed signs in and brings
// the name and picture; the friend picker's choice is the request the service keeps.
TEST(SocialLoginLive, SignInAndInviteThroughTheDialogs) {
  social_test::LiveSocial live;
  ASSERT_TRUE(live.started);
  // Bob signs in first, so the service knows a friend for the picker to offer, and his token later
  // lets the test read his requests.
  const auto bob = live.SignIn("Bob Stone");
  const std::string dir = social_test::MakeTempDir("social-login");
  eng::GameBackend::Install(std::make_unique<NoBackend>());
  // Shared by the package and the pump added to the engine below, so the package's callbacks run
  // as the game's frames go by.
  auto calls = std::make_shared<eng::CallQueue>();
  eng::SocialPackage::Install(std::make_unique<eng::HttpSocialPackage>(
      eng::HttpSocialOptions{live.url(), dir + "/session.json"}, calls));
  kel::Options o;
  o.headless = true;
  o.seed = 1;
  o.prefsPath = dir + "/prefs.db";
  {
    // The inner block ends the game before the package is taken away and before the folder with
    // its settings file is removed.
    kel::Game game(o);
    std::string error;
    ASSERT_TRUE(game.Start(&error)) << error;
    game.engine().AddSubsystem<eng::CallQueuePump>(calls);
    // Waits by the real clock and not by a count of frames, as the answers travel over HTTP. The
    // condition is tested before the deadline, so one that already holds returns true without
    // running a frame.
    auto until = [&](auto done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        game.Frame(1 / 60.f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    };
    auto& social = eng::SocialPackage::Get();
    ASSERT_TRUE(until([&] { return social.IsInitialized(); }));
    std::string why;
    ASSERT_TRUE(game.Tap("FacebookLogin.Login", &why)) << why;
    ASSERT_TRUE(until([&] {
      // The dialog may not be there on the first turns, so a null result just means waiting on.
      auto* d = game.engine().FindNamed("SocialDialogs.signInDialog");
      return d && d->activeInHierarchy();
    }));
    ASSERT_TRUE(game.TypeText("SocialDialogs.nameInput", "Ada Lovelace", &why)) << why;
    ASSERT_TRUE(game.Tap("SocialDialogs.SignIn", &why)) << why;
    // The typed name is "Ada Lovelace"; the game keeps only the first name.
    ASSERT_TRUE(until([&] { return eng::Prefs::GetStringOr(kel::keys::NAME, "") == "Ada"; }));
    EXPECT_TRUE(social.IsLoggedIn());
    // The picture needs requests of its own and may arrive after the name, hence a second wait.
    ASSERT_TRUE(until([&] { return kel::LevelManager::getInstance()->GetFacebookImage() != nullptr; }));
    auto* fb = FacebookLogin::instance;
    EXPECT_EQ(fb->uPic->sprite, kel::LevelManager::getInstance()->GetFacebookImage());
    // The width is the one asked for in the picture query.
    EXPECT_EQ(fb->uPic->sprite->width, 100);
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::AVATAR, 7), FacebookLogin::FACEBOOK_PROFILE_AVATAR);

    ASSERT_TRUE(game.Tap("FacebooInviteClicked", &why)) << why;
    ASSERT_TRUE(game.Tap("InviteFacebookFriends", &why)) << why;
    ASSERT_TRUE(until([&] {
      auto* row = game.engine().FindNamed("SocialDialogs.ToggleFriend:0");
      return row && row->activeInHierarchy();
    }));
    ASSERT_TRUE(game.Tap("SocialDialogs.ToggleFriend:0", &why)) << why;
    ASSERT_TRUE(game.Tap("SocialDialogs.SendRequest", &why)) << why;
    // One friend chosen pays 2000 on top of the starting 5000. The coins come only after the
    // service has answered, so the request is already stored when it is read below.
    ASSERT_TRUE(until([&] { return eng::Prefs::GetInt(kel::keys::COINS, 5000) == 7000; }));

    // With Bob's token "me" is Bob, so this is the list of requests he has received.
    auto res = live.client().Get(("/graph/me/apprequests?access_token=" + bob.token).c_str());
    ASSERT_TRUE(res && res->status == 200);
    const json got = json::parse(res->body)["data"];
    ASSERT_EQ(got.size(), 1u);
    // The sender is the player who signed in through the dialog, not Bob.
    EXPECT_EQ(got[0]["from"]["id"], social.UserId());
    EXPECT_EQ(got[0]["data"], "invite");
    EXPECT_EQ(got[0]["message"], "Download Quillfen");
  }
  eng::SocialPackage::Install(nullptr);
  eng::GameBackend::Install(nullptr);
  fs::remove_all(dir);
}

}  // namespace
