/*
 * Drives the login, profile and store panels, and the swipe carousels, through a headless engine
 * that advances one frame at a time. The login tests seed the stored preferences, load a small
 * menu scene, press buttons by name, then compare panels, labels and stored keys with what is
 * expected. Preferences live in memory for the length of one test, so a second scene load within a
 * test sees what the first one left. The swipe tests skip that scene: they build a strip by hand,
 * inject pointer events and check where it comes to rest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/phone/Toast.h"
#include "platform/render/Screen.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "profile/Avatars.h"
#include "profile/CreateProfile.h"
#include "profile/FacebookLogin.h"
#include "profile/StoreManager.h"
#include "profile/StoredKeys.h"
#include "scenes/menu/LoginPanels.h"
#include "scenes/menu/ProfilePanels.h"
#include "scenes/menu/StorePanel.h"
#include "shell/Carousel.h"
#include "shell/Carousel2.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"

using namespace kel;

namespace {

// One frame at 60 Hz. The flick speeds and settling times below are counted in these steps, so
// changing it shifts what the drags mean.
constexpr float kFrame = 1.f / 60.f;

// The login and profile panels in a scene of their own, with stand-ins for the menu's two home
// panels and its coin label, which the controller finds by their names. Loading the scene again is
// the next start of the game.
class LoginTest : public ::testing::Test {
 protected:
  // The store is installed once per test and not per scene load, which is what lets a second
  // Start() act as a restart. Preferences seeded before Start() are already there when the panels
  // first run.
  void SetUp() override {
    eng::Screen::width = 1080;
    eng::Screen::height = 1920;
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    engine_.MakeCurrent();
    eng::SceneRegistry::Register("login_test_menu", [](eng::Engine& e) {
      e.CreateObject("LevelManager")->AddComponent<LevelManager>();
      auto* canvas = e.CreateObject("Canvas");
      canvas->AddComponent<eng::Canvas>();
      for (const char* name : {"menuPanel", "menuPanelHelp"}) {
        auto* o = e.CreateObject(name, canvas);
        o->aliases.push_back(std::string("MenuManager.") + name);
        // Both home panels start hidden, so a test that finds one of them active knows the
        // controller opened it.
        o->SetActive(false);
      }
      auto* coins = e.CreateObject("coinsText", canvas);
      coins->aliases.push_back("MenuManager.coinsText");
      coins->AddComponent<eng::Text>();
      BuildLoginPanels(e, canvas);
      BuildProfilePanels(e, canvas);
      BuildStorePanel(e, canvas);
    });
  }
  void TearDown() override {
    eng::Prefs::Install(nullptr);
    // The screen size is static and outlives the fixture, so it is put back for whichever test
    // runs next in the same process.
    eng::Screen::width = 540;
    eng::Screen::height = 960;
  }

  // Loads the scene and runs one frame before looking at anything, then fetches the controller
  // again, since the pointer from an earlier load belongs to the scene that was replaced.
  // Preferences have to be seeded before this call.
  void Start() {
    ASSERT_TRUE(engine_.LoadSceneNow("login_test_menu"));
    engine_.Frame(kFrame);
    fb_ = FacebookLogin::instance;
    ASSERT_NE(fb_, nullptr);
  }
  // Presses the button component directly instead of going through the pointer, so layout and
  // overlap play no part. A press that is refused fails the test, and the extra frame lets the
  // panels react before the caller checks them. It returns void because the ASSERT macros need
  // that.
  void Tap(const std::string& name) {
    eng::GameObject* o = engine_.FindNamed(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->GetComponent<eng::Button>()->Press()) << name;
    engine_.Frame(kFrame);
  }
  // A name that is not found gives false, the same as a hidden panel, so a negative check also
  // passes for a misspelled name.
  bool Active(const std::string& name) const {
    auto* o = engine_.FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  // The index is not range checked, so callers pass one that exists in the avatar list.
  eng::Color Tint(int avatar) const { return fb_->avatars[avatar]->GetComponent<eng::Image>()->color; }

  eng::Engine engine_;
  // Members are initialised in declaration order, so engine_ has to stay above the two subsystem
  // references that are created from it.
  eng::Input& input_ = engine_.AddSubsystem<eng::Input>();
  eng::UiSystem& ui_ = engine_.AddSubsystem<eng::UiSystem>();
  FacebookLogin* fb_ = nullptr;
};

// Exact float comparison is enough because the tints are expected to be the controller's two
// configured colours themselves, not blends of them.
bool SameColor(eng::Color a, eng::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST_F(LoginTest, FirstRunAsAGuest) {
  Start();
  EXPECT_TRUE(Active("FacebookLogin.loginPanel"));
  EXPECT_FALSE(Active("FacebookLogin.profilePanel"));
  // The fallback of -1 tells a missing key from a stored 0. The 0 written here, before any name
  // exists, is what keeps the reward away on the second start below.
  EXPECT_EQ(eng::Prefs::GetInt(keys::EXISTING_PLAYER, -1), 0);

  Tap("FacebookLogin.PlayAsGuest");
  const std::string name = eng::Prefs::GetStringOr(keys::NAME, "");
  // The pattern accepts Guest1000 to Guest9999: four digits with no leading zero.
  EXPECT_TRUE(std::regex_match(name, std::regex("Guest[1-9][0-9]{3}"))) << name;
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -7), 0);
  EXPECT_FALSE(Active("FacebookLogin.loginPanel"));
  EXPECT_TRUE(Active("FacebookLogin.profilePanel"));
  EXPECT_TRUE(Active("MenuManager.menuPanelHelp"));  // the tutorial has not been played
  EXPECT_FALSE(Active("MenuManager.menuPanel"));
  EXPECT_EQ(fb_->playerName->text, name);
  EXPECT_FALSE(fb_->playerName->richText);
  EXPECT_EQ(fb_->playerNameInput->text(), name);
  EXPECT_EQ(fb_->playerCoins->text, "5000");
  EXPECT_EQ(fb_->playerGems->text, "15");
  EXPECT_EQ(fb_->uPic->sprite, Avatars()[0]);
  EXPECT_EQ(LevelManager::getInstance()->GetPlayerImage(), Avatars()[0]);
  // The balance the profile shows is stored with it: every coin label and the stake test read it.
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), FacebookLogin::DEFAULT_COINS);

  // The next start opens on the home screen, without the welcome-back reward.
  Start();
  EXPECT_FALSE(Active("FacebookLogin.loginPanel"));
  EXPECT_TRUE(Active("FacebookLogin.profilePanel"));
  EXPECT_FALSE(Active("FacebookLogin.rewardPanel"));
  EXPECT_EQ(fb_->playerName->text, name);
}

// Guest play stores the balance it shows only where none is stored: coins left on the device (by
// a profile before a reset of the name, say) stay, and gems and strikers keep their readers' defaults.
TEST_F(LoginTest, GuestPlayStoresTheShownCoinsOnlyWhereNoneAre) {
  // An empty coins value leaves the key out of the store altogether, which is a different case
  // from storing 0.
  struct Case {
    std::optional<int> coins;
    int stored;
  };
  // The last case matters most: a stored 0 counts as a balance, so a player who has spent
  // everything is not topped up to 5000.
  for (const Case& c : {Case{std::nullopt, 5000}, Case{12000, 12000}, Case{0, 0}}) {
    SCOPED_TRACE(c.stored);
    eng::Prefs::DeleteAll();
    if (c.coins) eng::Prefs::SetInt(keys::COINS, *c.coins);
    Start();
    Tap("FacebookLogin.PlayAsGuest");
    EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), c.stored);
    // The expected label comes from the menu's own formatter, so this test does not fix how 12000
    // is written.
    EXPECT_EQ(fb_->playerCoins->text, MenuManager::getRepresentationcoins(c.stored));
    EXPECT_FALSE(eng::Prefs::HasKey(keys::GEMS));
    EXPECT_FALSE(eng::Prefs::HasKey(keys::STRIKERS));
  }
}

TEST_F(LoginTest, SignInWithoutASocialNetworkKeepsTheLoginPanel) {
  Start();
  // Empties the log and the toast of whatever the start produced, so that what is found afterwards
  // comes from the tap.
  eng::Log::TakeRecent();
  eng::Toast::Clear();
  Tap("FacebookLogin.Login");
  EXPECT_TRUE(Active("FacebookLogin.loginPanel"));
  EXPECT_FALSE(eng::Toast::Current().empty());  // the player is told why nothing happens
  EXPECT_FALSE(eng::Prefs::HasKey(keys::NAME));
  EXPECT_FALSE(eng::Prefs::HasKey(keys::AVATAR));
  bool said = false;
  for (const std::string& line : eng::Log::TakeRecent())
    said |= line.find("not initialised") != std::string::npos;
  EXPECT_TRUE(said);
  // The settings button does nothing either.
  fb_->FacebookButtonClick();
  EXPECT_FALSE(eng::Prefs::HasKey(keys::NAME));
  EXPECT_FALSE(eng::Prefs::HasKey(keys::GEMS));
}

TEST_F(LoginTest, EditorChangesNameAndAvatar) {
  eng::Prefs::SetString(keys::NAME, "Ann");
  // With a name stored, a missing key would open the welcome-back reward; 0 marks it as already
  // given.
  eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
  // Selects the normal home panel. Without this key the guest test above gets the help panel
  // instead.
  eng::Prefs::SetInt(keys::SHOW_HELP, 0);
  Start();
  EXPECT_TRUE(Active("MenuManager.menuPanel"));
  EXPECT_FALSE(Active("MenuManager.menuPanelHelp"));
  Tap("FacebookLogin.showEditProfilePanel");
  ASSERT_TRUE(Active("FacebookLogin.editProfilePanel"));
  EXPECT_EQ(fb_->playerNameInput->text(), "Ann");

  Tap("FacebookLogin.OnAvatarClicked:3");
  EXPECT_TRUE(SameColor(Tint(3), fb_->avatarSelectedColor));
  EXPECT_TRUE(SameColor(Tint(0), fb_->avatarUnSelectedColor));
  EXPECT_EQ(fb_->SelectedAvatarIndex(), 3);
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -7), -7);  // stored only on save

  // Typed names are plain text, markup and all.
  const std::string typed = "Bo<color=#f00>";
  fb_->playerNameInput->SetTextFromScript(typed);
  Tap("FacebookLogin.savePlayerName");
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), typed);
  EXPECT_EQ(fb_->playerName->text, typed);
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -7), 3);
  EXPECT_EQ(fb_->uPic->sprite, Avatars()[3]);
  EXPECT_EQ(LevelManager::getInstance()->GetPlayerImage(), Avatars()[3]);
  EXPECT_FALSE(Active("FacebookLogin.editProfilePanel"));

  // An empty name saves nothing and leaves the editor open.
  Tap("FacebookLogin.showEditProfilePanel");
  // Picks a different avatar from the saved 3, so the check below would notice if the refused save
  // had still stored the avatar.
  Tap("FacebookLogin.OnAvatarClicked:5");
  fb_->playerNameInput->SetTextFromScript("");
  Tap("FacebookLogin.savePlayerName");
  EXPECT_TRUE(Active("FacebookLogin.editProfilePanel"));
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::NAME, ""), typed);
  EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -7), 3);
  Tap("FacebookLogin.closeEditProfilePanel");
  EXPECT_FALSE(Active("FacebookLogin.editProfilePanel"));
}

// The two purchases together cost 2000 coins and 10 gems: 5000 falls to 3000 and the default 15
// gems to 5. The labels are read after the store closes, with no new scene load, so the profile
// has to refresh itself.
TEST_F(LoginTest, TheProfileShowsWhatTheStoreLeft) {
  eng::Prefs::SetString(keys::NAME, "Ann");
  eng::Prefs::SetInt(keys::EXISTING_PLAYER, 0);
  Start();
  EXPECT_EQ(fb_->playerCoins->text, "5000");
  ASSERT_NE(StoreManager::instance, nullptr);
  StoreManager::instance->ShowStrore();  // the menu's shop button
  Tap("StoreManager.BoughtStriker:3");
  Tap("StoreManager.BuyStriker");
  Tap("StoreManager.BoughtStriker:2");
  Tap("StoreManager.BuyStriker");
  Tap("StoreManager.CloseStore");
  EXPECT_EQ(fb_->playerCoins->text, "3000");
  EXPECT_EQ(fb_->playerGems->text, "5");
}

TEST_F(LoginTest, StoredAvatarOutsideTheListShowsTheDefault) {
  struct Case {
    int avatar;
  };
  // 8 and -1 sit close to the ends of the valid range, 42 and -30 far outside it. If the avatar
  // list grows beyond eight entries, 8 becomes valid and has to be replaced.
  for (int avatar : {42, 8, -1, -30}) {
    SCOPED_TRACE(avatar);
    eng::Prefs::DeleteAll();
    eng::Prefs::SetString(keys::NAME, "Ann");
    eng::Prefs::SetInt(keys::AVATAR, avatar);
    Start();
    EXPECT_EQ(fb_->uPic->sprite, DefaultAvatar());
    EXPECT_EQ(eng::Prefs::GetInt(keys::AVATAR, -7), avatar);  // the stored value is left alone
  }
}

TEST_F(LoginTest, WelcomeBackRewardOnlyOnce) {
  // An empty optional means the key is never written. The coins label is compared only in rows
  // where the reward is shown, so the other rows leave it blank.
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::optional<int> owed, coins;
    bool shown;
    std::string coinsLabel;
  };
  const Case cases[] = {
      {"named player without the key", "Ann", std::nullopt, std::nullopt, true, "6000"},
      {"named player still owed", "Ann", 1, 12000, true, MenuManager::getRepresentationcoins(13000)},
      {"named player already paid", "Ann", 0, std::nullopt, false, ""},
      {"no profile yet", std::nullopt, std::nullopt, std::nullopt, false, ""},
      {"empty name", "", 1, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row begins from an empty store; otherwise the 0 left by the row before would suppress
    // the reward.
    eng::Prefs::DeleteAll();
    if (c.name) eng::Prefs::SetString(keys::NAME, *c.name);
    if (c.owed) eng::Prefs::SetInt(keys::EXISTING_PLAYER, *c.owed);
    if (c.coins) eng::Prefs::SetInt(keys::COINS, *c.coins);
    Start();
    EXPECT_EQ(Active("FacebookLogin.rewardPanel"), c.shown);
    EXPECT_EQ(eng::Prefs::GetInt(keys::EXISTING_PLAYER, -1), 0);  // cleared as soon as it shows
    if (c.shown) {
      EXPECT_EQ(fb_->rewardCoinsText->text, "1000");
      Tap("FacebookLogin.CollectRewardCoins");
      EXPECT_FALSE(Active("FacebookLogin.rewardPanel"));
      // With no coins stored the reward is added to the default of 5000, giving 6000; with 12000
      // stored it gives 13000.
      EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), c.coins.value_or(5000) + 1000);
      EXPECT_EQ(engine_.FindNamed("MenuManager.coinsText")->GetComponent<eng::Text>()->text, c.coinsLabel);
    }
    Start();  // the next start
    EXPECT_FALSE(Active("FacebookLogin.rewardPanel"));
  }
}

// The payout follows the changed amount as well as the label: no coins are stored, so 5000 + 2500
// gives 7500.
TEST_F(LoginTest, RewardLabelFollowsTheAmount) {
  eng::Prefs::SetString(keys::NAME, "Ann");
  Start();
  ASSERT_TRUE(Active("FacebookLogin.rewardPanel"));
  fb_->rewardCoins = 2500;  // the scene may animate the amount
  engine_.Frame(kFrame);
  EXPECT_EQ(fb_->rewardCoinsText->text, "2500");
  Tap("FacebookLogin.CollectRewardCoins");
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 7500);
}

// Drags of the primary pointer, in screen pixels (the canvas is at scale 1 here).
class SwipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Screen::width = 1080;
    eng::Screen::height = 1920;
    engine_.MakeCurrent();
    canvas_ = engine_.CreateObject("Canvas");
    canvas_->AddComponent<eng::Canvas>();
  }
  void TearDown() override {
    eng::Screen::width = 540;
    eng::Screen::height = 960;
  }
  // Every box is placed at the same spot. The offsets the tests later read are set by the
  // carousel, not here.
  eng::RectTransform* Box(const std::string& name, eng::GameObject* parent, eng::Vec2 size) {
    auto* rt = engine_.CreateObject(name, parent)->AddComponent<eng::RectTransform>();
    rt->Place({0, 0.5f}, {0, 0}, size);
    return rt;
  }
  // Down at x, a move to x + dx over `steps` frames, up, then time to settle.
  void Drag(float x, float dx, int steps = 1) {
    // The height 960 is the middle of the 1920 screen. A frame runs after the press and after each
    // move, so the engine handles them one by one instead of all at once.
    input_.InjectPointerDown({x, 960});
    engine_.Frame(kFrame);
    for (int i = 1; i <= steps; ++i) {
      // Splits the distance evenly, so the step count sets the speed: -200 over 10 steps is 20 px
      // a frame, over 1 step 200 px.
      input_.InjectPointerMove({x + dx * i / steps, 960});
      engine_.Frame(kFrame);
    }
    // Releases exactly where the last move ended, so letting go adds no travel.
    input_.InjectPointerUp({x + dx, 960});
    Settle();
  }
  void Settle() {
    // Forty frames are two thirds of a second, within which the snap has to come to rest inside
    // the tolerances used below.
    for (int i = 0; i < 40; ++i) engine_.Frame(kFrame);
  }

  eng::Engine engine_;
  eng::Input& input_ = engine_.AddSubsystem<eng::Input>();
  eng::UiSystem& ui_ = engine_.AddSubsystem<eng::UiSystem>();
  eng::GameObject* canvas_ = nullptr;
};

// Four elements 200 wide with the default spacing of 30: element i rests at -230 * i.
template <class C>
C* MakeStrip(SwipeTest& t, eng::Engine& e, eng::GameObject* canvas) {
  auto* strip = e.CreateObject("strip", canvas);
  auto* rt = strip->AddComponent<eng::RectTransform>();
  rt->Stretch();
  strip->AddComponent<eng::Image>();
  auto* c = strip->AddComponent<C>();
  for (int i = 0; i < 4; ++i) {
    auto* el = e.CreateObject("element:" + std::to_string(i), strip)->AddComponent<eng::RectTransform>();
    el->Place({0, 0.5f}, {0, 0}, {200, 200});
    // The list is filled before the first frame runs; the tests check the layout only after that
    // frame.
    c->Elements.push_back(el);
  }
  (void)t;
  return c;
}

// One drag and the state expected once it has settled: the selected element and the offset of the
// strip.
struct CarouselCase {
  float dx;
  int selected;
  float position;
};

TEST_F(SwipeTest, CarouselStepsOneElementAndSnaps) {
  auto* c = MakeStrip<Carousel>(*this, engine_, canvas_);
  engine_.Frame(kFrame);
  EXPECT_EQ(c->SelectedIndex(), 0);
  // Three elements on, each 200 wide plus a gap of 30: 3 * 230 = 690.
  EXPECT_FLOAT_EQ(c->Elements[3]->anchoredPosition.x, 690);
  // The rows build on each other, each starting where the one before ended, so their order
  // matters. A negative dx moves forward: from element 2, a drag of 30 stays at -460, while 31
  // goes back to element 1 at -230.
  const CarouselCase steps[] = {
      {-120, 1, -230}, {-120, 2, -460},
      {-120, 3, -690}, {-120, 3, -690},  // past the last element: snaps back
      {120, 2, -460},  {30, 2, -460},    // exactly the threshold is not a swipe, and snaps back
      {-30, 2, -460},  {31, 1, -230},
      {200, 0, 0},     {200, 0, 0},
  };
  for (const CarouselCase& s : steps) {
    SCOPED_TRACE(testing::Message() << "dx " << s.dx << " to " << s.selected);
    Drag(500, s.dx);
    EXPECT_EQ(c->SelectedIndex(), s.selected);
    EXPECT_NEAR(c->Position(), s.position, 0.5f);
    EXPECT_NEAR(c->Elements[s.selected]->transform().localScale.x, c->ScaleMax, 0.01f);
    // The modulo wraps from the last element to the first, so the one checked is always an
    // unselected element.
    EXPECT_NEAR(c->Elements[(s.selected + 1) % 4]->transform().localScale.x, c->ScaleMin, 0.01f);
  }
}

TEST_F(SwipeTest, CarouselFollowsTheFingerAndIgnoresItWhenDisabled) {
  auto* c = MakeStrip<Carousel>(*this, engine_, canvas_);
  Settle();
  input_.InjectPointerDown({500, 960});
  engine_.Frame(kFrame);
  input_.InjectPointerMove({480, 960});
  engine_.Frame(kFrame);
  // The strip follows the pointer one to one during the drag: 500 to 480 gives -20. Released
  // there, it is short of the 30 px threshold and returns to 0.
  EXPECT_NEAR(c->Position(), -20, 0.01f);
  input_.InjectPointerUp({480, 960});
  Settle();
  EXPECT_NEAR(c->Position(), 0, 0.01f);

  c->SetUserInteractionEnabled(false);
  // A drag of -200 would turn to the next element if interaction were still enabled.
  Drag(500, -200);
  EXPECT_EQ(c->SelectedIndex(), 0);
  EXPECT_NEAR(c->Position(), 0, 0.01f);
}

TEST_F(SwipeTest, Carousel2NeedsAQuickFlick) {
  auto* c = MakeStrip<Carousel2>(*this, engine_, canvas_);
  // Interaction stays off until the first frame has run, so that frame has to come before any
  // drag.
  EXPECT_FALSE(c->UserInteractionEnabled());
  engine_.Frame(kFrame);
  EXPECT_TRUE(c->UserInteractionEnabled());
  // The drag covers 200 px in total, more than the 80 px flick below that does turn the strip, so
  // speed and not distance decides here.
  Drag(500, -200, 10);  // 20 px a frame: too slow
  EXPECT_EQ(c->SelectedIndex(), 0);
  EXPECT_NEAR(c->Position(), 0, 0.5f);
  Drag(500, -80, 1);  // 80 px in one frame
  EXPECT_EQ(c->SelectedIndex(), 1);
  EXPECT_NEAR(c->Position(), -230, 0.5f);
  Drag(500, 80, 1);
  EXPECT_EQ(c->SelectedIndex(), 0);
  EXPECT_NEAR(c->Position(), 0, 0.5f);
}

// The login panel's picture carousel: three pages 560 wide with gaps of 30.
TEST_F(SwipeTest, PictureCarouselTurnsPages) {
  auto* window = Box("cartoonWindow", canvas_, {560, 640});
  auto* cp = engine_.CreateObject("CreateProfile", window->gameObject())->AddComponent<CreateProfile>();
  // The window and the pictures are handed over before the first frame, which Settle() runs.
  cp->cartoonWindow = window;
  for (int i = 0; i < 3; ++i) cp->introImages.push_back(Box("pic", cp->gameObject(), {420, 420}));
  Settle();
  EXPECT_TRUE(cp->startWelcomeScreen);
  // The third page starts two pages along, each 560 wide plus a gap of 30: 2 * 590 = 1180.
  EXPECT_FLOAT_EQ(cp->introImages[2]->anchoredPosition.x, 1180);
  struct Step {
    float dx;
    int current;
    float position;
  };
  // These rows also run on from one another: two drags of -100 lead from page 0 to page 2 at
  // -1180, and a third changes nothing because there is no further page.
  const Step steps[] = {
      {-100, 1, -590}, {-100, 2, -1180}, {-100, 2, -1180},  // the last page stays
      {30, 2, -1180},                                       // exactly the threshold settles back
      {100, 1, -590},  {100, 0, 0},      {100, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "dx " << s.dx << " to " << s.current);
    Drag(500, s.dx);
    EXPECT_EQ(cp->CurrentPicture(), s.current);
    EXPECT_NEAR(cp->screenPosition, s.position, 0.5f);
    EXPECT_NEAR(cp->introImages[s.current]->transform().localScale.x, 1.2f, 0.02f);
    // Box() gives the pictures no graphic, and the carousel has to move and scale them without
    // adding one.
    EXPECT_EQ(cp->introImages[s.current]->GetComponent<eng::Graphic>(), nullptr);
  }
}

}  // namespace
