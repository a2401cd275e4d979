/*
 * Drives the rewarded-video flow, the menu's ad, rate and more-games panels and the push handler
 * through engine frames of 1/60 s, then checks stored coins, log lines, phone requests and visible
 * panels. AdsFixture puts fresh services behind the global accessors and steps a bare engine,
 * while AdMenuTest boots the whole game on a preference file of its own. An ad event does its work
 * only in a later frame, so a test raises the event or lets a video run and then steps the engine
 * before it looks. Ad settings, clock and screen size are process-wide, so what a test changes is
 * put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "app/Game.h"
#include "platform/ads/DesktopAds.h"
#include "platform/ads/VideoOverlay.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/phone/PhoneServices.h"
#include "platform/push/DesktopPush.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "scenes/menu/AdPanels.h"
#include "shell/AdManager.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "shell/MoreGamesHandler.h"
#include "shell/PushMessagingHandler.h"
#include "shell/RateUsHelper.h"

using namespace kel;

namespace {

constexpr float kFrame = 1.f / 60.f;

// Matches a part of a line, for messages whose full wording does not matter here.
bool Contains(const std::vector<std::string>& lines, const std::string& needle) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(needle) != l.npos; });
}

// Matches a whole line and gives the place of its first occurrence, or -1. Because a missing line
// gives -1, one check that the earliest index is not negative lets the "later than" checks after
// it prove that those lines exist too.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// The join makes the call finished, and its writes visible to the test, before this returns. No
// frame can run in between, so the caller can look at the state between event and frame.
void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// A live engine with an empty store, the recording phone and a fresh desktop video stand-in.
class AdsFixture : public ::testing::Test {
 protected:
  // The engine is a member and already exists here; the services it will use are swapped before it
  // is made current. Emptying the log comes last, so a test reads only lines written after its
  // set-up.
  void SetUp() override {
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    eng::Phone::Install(std::make_unique<eng::RecordingPhoneServices>());
    eng::ads::Ads::Install(nullptr);
    eng::ads::DesktopAdDebug() = eng::ads::DesktopAdSettings{};
    eng::InstallDeploymentSettings(eng::DeploymentSettings{});
    engine_.MakeCurrent();
    eng::Log::TakeRecent();
  }
  // Debug and deployment settings live outside the fixture, so a failing-load flag or a test's
  // store link would otherwise reach the next test.
  void TearDown() override {
    eng::ads::DesktopAdDebug() = eng::ads::DesktopAdSettings{};
    eng::InstallDeploymentSettings(eng::DeploymentSettings{});
    eng::Prefs::Install(nullptr);
  }
  // Rounds to the nearest whole frame: 1.2 s is 72 frames, even if the float division lands a hair
  // under 72. Less than half a frame runs nothing.
  void Run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) engine_.Frame(kFrame);
  }
  static bool HasCoins() { return eng::Prefs::HasKey(keys::COINS); }
  // A missing balance reads as -1, so it cannot be mistaken for a stored zero.
  static int Coins() { return eng::Prefs::GetInt(keys::COINS, -1); }

  eng::Engine engine_;
};

class AdManagerTest : public AdsFixture {
 protected:
  // The frame lets the new component start before a test touches it. Every test in this group
  // therefore begins with the manager registered as the instance and its first video still
  // loading.
  void SetUp() override {
    AdsFixture::SetUp();
    ads_ = engine_.CreateObject("AdManager")->AddComponent<AdManager>();
    engine_.Frame(kFrame);
    ASSERT_EQ(AdManager::getInstance(), ads_);
  }
  // Reads the load time when called, so it follows a changed setting; the extra 0.1 s is six
  // frames of margin. A failed ASSERT leaves only this helper, not the test that called it.
  void Loaded() {
    Run(eng::ads::DesktopAdDebug().loadSeconds + 0.1f);
    ASSERT_TRUE(ads_->IsRewardedVideoAvailable());
  }
  eng::ads::RewardedVideoPlayer* Player() { return eng::ads::RewardedVideoPlayer::For(engine_); }

  AdManager* ads_ = nullptr;
};

TEST_F(AdManagerTest, MenuVideoWatchedToTheEndPaysOnceAndLoadsAnother) {
  EXPECT_EQ(ads_->Android_Rewarded_ID, eng::Deployment().Android_Rewarded_ID);
  EXPECT_FALSE(ads_->IsRewardedVideoAvailable());  // still loading
  Loaded();
  // Kept only to compare addresses later; the manager replaces the object, so it must not be
  // dereferenced after the video closes.
  auto* first = ads_->rewardBasedVideo.get();

  EXPECT_TRUE(ads_->showRewardedVideo());
  EXPECT_TRUE(Player()->showing());
  EXPECT_FALSE(ads_->IsRewardedVideoAvailable());  // a shown video cannot be shown again
  // Stops one second short of the end. The 1.5 s further on then cross the end and leave half a
  // second for the reward, the close and the new request.
  Run(eng::ads::DesktopAdDebug().videoSeconds - 1);
  EXPECT_FALSE(HasCoins());  // nothing before the end
  // Drops the lines of the first load, whose own request would otherwise be found first and spoil
  // the order check.
  eng::Log::TakeRecent();
  Run(1.5f);

  EXPECT_FALSE(Player()->showing());
  EXPECT_EQ(Coins(), 5200);  // DEFAULT_COINS + WATCH_AD_COINS
  auto log = eng::Log::TakeRecent();
  int rewarded = IndexOf(log, "Rewarded rewarded"), closed = IndexOf(log, "Rewarded closed");
  int request = IndexOf(log, "Rewarded request");
  // With the reward known to be present, the two comparisons below force the order reward, close,
  // request and also prove that the last two were logged.
  ASSERT_GE(rewarded, 0);
  EXPECT_GT(closed, rewarded);
  EXPECT_GT(request, closed);
  EXPECT_NE(ads_->rewardBasedVideo.get(), first);

  Run(2);  // the fresh video loads; the reward is not paid again
  EXPECT_EQ(Coins(), 5200);
  EXPECT_TRUE(ads_->IsRewardedVideoAvailable());
}

TEST_F(AdManagerTest, ClosedEarlyPaysNothingAndReloads) {
  // A balance other than the default shows that closing early leaves the stored value alone
  // instead of writing a starting amount.
  eng::Prefs::SetInt(keys::COINS, 900);
  Loaded();
  ASSERT_TRUE(ads_->showRewardedVideo());
  Run(2);
  auto* close = engine_.FindNamed("RewardedVideoPlayer.CloseVideo");
  ASSERT_NE(close, nullptr);
  // No frame runs between this press and the two checks after it, so the press itself has to take
  // the overlay down.
  ASSERT_TRUE(close->GetComponent<eng::Button>()->Press());
  EXPECT_FALSE(Player()->showing());
  EXPECT_EQ(engine_.FindNamed("RewardedVideoPlayer.CloseVideo"), nullptr);  // the overlay is gone
  // Added to the two seconds already shown, this passes the full length of the video, so a reward
  // that was still counting down would have landed. It also leaves time for the next load.
  Run(5);
  EXPECT_EQ(Coins(), 900);
  EXPECT_FALSE(Contains(eng::Log::TakeRecent(), "Rewarded rewarded"));
  EXPECT_TRUE(ads_->IsRewardedVideoAvailable());  // a new one loaded after the close
}

// The package's events come on its threads and only set flags; the frame does the work, the
// reward first and then the reload.
TEST_F(AdManagerTest, RewardAndCloseFromAnotherThreadInOneFrame) {
  Loaded();
  auto* before = ads_->rewardBasedVideo.get();
  // Both events arrive before any frame, the tightest case: the reload replaces the video object
  // in the same frame that has to pay for it.
  OnOtherThread([this] {
    ads_->HandleOnRewarded();
    ads_->HandleOnAdClosedRewarded();
  });
  EXPECT_TRUE(ads_->isRewarded);
  EXPECT_FALSE(HasCoins());  // nothing happens off the main loop
  EXPECT_EQ(ads_->rewardBasedVideo.get(), before);
  eng::Log::TakeRecent();

  engine_.Frame(kFrame);
  EXPECT_FALSE(ads_->isRewarded);
  EXPECT_FALSE(ads_->isClosedRewardedVideo);
  EXPECT_EQ(Coins(), 5200);
  EXPECT_NE(ads_->rewardBasedVideo.get(), before);
  auto log = eng::Log::TakeRecent();
  // The payout logs this exact line when there is no match on screen, and IndexOf needs the whole
  // line, spelling included. Its place in the log stands for the moment of payment, which has to
  // come before the new request.
  int paid = IndexOf(log, "gameManager is nulll");
  ASSERT_GE(paid, 0);
  EXPECT_GT(IndexOf(log, "Rewarded request"), paid);

  // Sixty more frames with both flags down: a flag left standing would add another 200 coins.
  Run(1);
  EXPECT_EQ(Coins(), 5200);
}

TEST_F(AdManagerTest, DesktopEventsArriveOffTheMainThread) {
  auto main = std::this_thread::get_id();
  std::vector<std::thread::id> seen;
  eng::ads::DesktopRewardedAd ad("unit");
  auto record = [&] { seen.push_back(std::this_thread::get_id()); };
  // The same recorder sits in all four slots, so the size of the list counts the events whichever
  // slot they came through. A good load followed by a full view fires three of them.
  ad.SetEvents({record, record, record, record});
  ad.LoadAd({});
  Run(1.2f);
  ASSERT_TRUE(ad.IsLoaded());
  ad.Show();
  Run(6);
  ASSERT_EQ(seen.size(), 3u);  // loaded, reward, closed
  for (auto id : seen) EXPECT_NE(id, main);
}

TEST_F(AdManagerTest, MenuVideoAfterDoubleCoinsVideoPaysTheMenuAmount) {
  Loaded();
  EXPECT_TRUE(ads_->showRewardedVideoToDoubleCoins());
  EXPECT_TRUE(ads_->isDoubleCoins);
  // Ends the first video without a reward, so no payout runs that could have cleared the
  // double-coins mark.
  Player()->CloseVideo();
  ASSERT_FALSE(Player()->showing());
  Run(1.2f);  // closed without reward, reloaded
  ASSERT_TRUE(ads_->IsRewardedVideoAvailable());

  // Showing the ordinary video has to clear the mark itself. If it stayed set, the reward would be
  // worked out from a match stake and not as the fixed 200 coins.
  EXPECT_TRUE(ads_->showRewardedVideo());
  EXPECT_FALSE(ads_->isDoubleCoins);
  Run(eng::ads::DesktopAdDebug().videoSeconds + 0.2f);
  EXPECT_EQ(Coins(), 5200);
}

// A double-coins reward whose match has gone is still paid: four times the stake.
TEST_F(AdManagerTest, DoubleCoinsRewardWithoutItsMatchIsStillPaid) {
  auto* level = engine_.CreateObject("LevelManager")->AddComponent<LevelManager>();
  // The stake decides the payout: 4 * 500 gives the 2000 added below.
  level->gameBet = BET_500;
  Loaded();
  ASSERT_TRUE(ads_->showRewardedVideoToDoubleCoins());
  OnOtherThread([this] { ads_->HandleOnRewarded(); });
  engine_.Frame(kFrame);
  EXPECT_EQ(Coins(), 10000 + 2000);
}

// A video's coins go on a balance near the top of the range with the clamped addition every
// payout uses: 2,147,483,600 coins and a 200-coin video wrapped round to -2,147,483,496.
TEST_F(AdManagerTest, AVideoRewardStopsAtTheTopOfTheBalance) {
  struct Case {
    const char* what;
    bool doubleCoins;  // no match on screen: paid here, four times the stake of 250
    int coins, paid;
  };
  // The first case adds 200 to 2,147,483,600, which is 153 past INT_MAX, and stops there. The
  // second lands on INT_MAX without needing the clamp. The third adds 4 * 250 = 1000 to INT_MAX -
  // 999, one too many. The last shows that an ordinary sum is left as it is.
  const Case cases[] = {
      {"menu video past the top", false, 2147483600, INT_MAX},
      {"menu video to the top exactly", false, INT_MAX - 200, INT_MAX},
      {"double coins past the top", true, INT_MAX - 999, INT_MAX},
      {"menu video well below it", false, 1000, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Prefs::SetInt(keys::COINS, c.coins);
    // No video is shown here, so the mark is set by hand. Each case sets it, or the double-coins
    // case would carry over into the one after it.
    ads_->isDoubleCoins = c.doubleCoins;
    ads_->HandleOnRewarded();
    engine_.Frame(kFrame);
    EXPECT_EQ(Coins(), c.paid);
  }
}

TEST_F(AdManagerTest, RewardAwardsExperienceThroughTheLeaderBoard) {
  auto* lb = engine_.CreateObject("LeaderBoardManager")->AddComponent<LeaderBoardManager>();
  // Chosen so that the sum is easy to tell apart: 100 stored plus 35 gives 135. The second frame
  // below would make it 170 if the award were repeated.
  lb->REWARDED_AD_XP = 35;
  lb->fillLevels();
  eng::Prefs::SetInt(keys::XP, 100);
  OnOtherThread([this] { ads_->HandleOnRewarded(); });
  engine_.Frame(kFrame);
  EXPECT_EQ(eng::Prefs::GetInt(keys::XP, -1), 135);
  EXPECT_EQ(Coins(), 5200);
  engine_.Frame(kFrame);
  EXPECT_EQ(eng::Prefs::GetInt(keys::XP, -1), 135);
}

// The result of showRewardedVideo does not say that a video plays: false means the last load
// failed and a retry is due, true covers both a video on screen and one that is still loading.
// Only the player's showing() tells those two apart.
TEST_F(AdManagerTest, FailedLoadLeadsToRetryThenNotAvailableThenVideo) {
  eng::ads::DesktopAdDebug().failLoads = true;
  // The first request was made in the set-up, before the failing setting; this starts a new one
  // under it.
  ads_->RetryRewardedVideo();
  Run(1.2f);
  EXPECT_TRUE(ads_->failedToloadRewarded);
  EXPECT_TRUE(Contains(eng::Log::TakeRecent(), "Rewarded failed to load"));
  EXPECT_FALSE(ads_->showRewardedVideo());  // the retry path
  EXPECT_FALSE(ads_->showRewardedVideoToDoubleCoins());
  EXPECT_FALSE(Player()->showing());

  eng::ads::DesktopAdDebug().failLoads = false;
  ads_->RetryRewardedVideo();
  // The retry clears the failure at once, before the new load has finished, and that moves the
  // next show call from the retry path to the not-available path.
  EXPECT_FALSE(ads_->failedToloadRewarded);
  EXPECT_TRUE(ads_->showRewardedVideo());  // still loading: the not-available path
  EXPECT_FALSE(Player()->showing());
  Run(1.2f);
  EXPECT_TRUE(ads_->showRewardedVideo());
  EXPECT_TRUE(Player()->showing());
}

// The video covers the whole screen, above the scene's canvas, and takes the presses meant for it.
TEST_F(AdManagerTest, OverlayCoversTheSceneWhileAVideoShows) {
  // The screen size is global. It is made equal to the small render target, so that one pair of
  // coordinates serves both the pixel read and the raycast.
  const int w = eng::Screen::width, h = eng::Screen::height;
  eng::Screen::width = 270, eng::Screen::height = 480;
  eng::OffscreenTarget target(270, 480);
  ASSERT_TRUE(target.ok()) << target.error();
  auto& rs = engine_.AddSubsystem<eng::RenderSystem>(engine_);
  auto& ui = engine_.AddSubsystem<eng::UiSystem>();
  auto* canvas = engine_.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  auto* sceneButton = engine_.CreateObject("sceneButton", canvas);
  sceneButton->AddComponent<eng::RectTransform>()->Stretch();
  sceneButton->AddComponent<eng::Image>()->color = eng::Color::White();
  // Renders at the moment of the call and returns red, green and blue of one pixel, halfway across
  // and 20 pixels from the edge. No frame is stepped, so what it sees follows directly from the
  // last call.
  auto centreOf = [&] {
    rs.Render(target.graphics());
    eng::Texture f = target.ReadPixels();
    return std::vector<uint8_t>(f.at(135, 20), f.at(135, 20) + 3);
  };
  // Asks for the topmost graphic at the same point, or null if nothing there takes a press.
  auto hit = [&] {
    auto* g = ui.events.Raycast({135, 20});
    return g ? g->gameObject() : nullptr;
  };
  Loaded();
  EXPECT_EQ(centreOf(), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(hit(), sceneButton);

  ASSERT_TRUE(ads_->showRewardedVideo());
  auto covered = centreOf();
  // The three channels together stay under 60 of a possible 765: dark enough to rule out the white
  // button, without asking for pure black.
  EXPECT_LT(covered[0] + covered[1] + covered[2], 60);  // the dark backdrop of the video
  ASSERT_NE(hit(), nullptr);
  EXPECT_EQ(hit()->name, "videoBackdrop");

  Player()->CloseVideo();
  EXPECT_EQ(centreOf(), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(hit(), sceneButton);
  eng::Screen::width = w, eng::Screen::height = h;
}

// A scene that brings its own AdManager: the copy goes and the survivor keeps its video.
TEST_F(AdManagerTest, CopyFromALaterSceneHandsOverAndGoes) {
  // The scene's builder makes a second manager on load, as a scene with its own copy would.
  eng::SceneRegistry::Register(
      "ads_test_scene", [](eng::Engine& e) { e.CreateObject("AdManager")->AddComponent<AdManager>(); });
  Loaded();
  auto* video = ads_->rewardBasedVideo.get();
  ASSERT_TRUE(engine_.LoadSceneNow("ads_test_scene"));
  // The copy is gone only after a frame, so the count below must wait for it.
  engine_.Frame(kFrame);
  EXPECT_EQ(AdManager::getInstance(), ads_);
  EXPECT_EQ(engine_.FindObjectsOfType<AdManager>(true).size(), 1u);
  EXPECT_EQ(ads_->rewardBasedVideo.get(), video);
  EXPECT_TRUE(ads_->IsRewardedVideoAvailable());
  // A reward that lands in the new scene is still stored.
  OnOtherThread([this] { ads_->HandleOnRewarded(); });
  engine_.Frame(kFrame);
  EXPECT_EQ(Coins(), 5200);
}

// The menu scene as the game runs it: the offer, the video, and the panels around it.
class AdMenuTest : public ::testing::Test {
 protected:
  // The directory name holds the process id and the test's name, so tests running side by side
  // never share a preference file. Removing it first clears whatever a process with the same id
  // left behind.
  void SetUp() override {
    eng::ads::Ads::Install(nullptr);
    eng::ads::DesktopAdDebug() = eng::ads::DesktopAdSettings{};
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvara_ads_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The game goes first, because its preference file lies in the directory removed below.
    game_.reset();
    eng::ads::DesktopAdDebug() = eng::ads::DesktopAdSettings{};
    std::filesystem::remove_all(dir_);
  }
  // Not part of SetUp, so a test can change the ad settings before the game makes its first
  // request. The seed is fixed and the preferences start empty, so a run does not depend on
  // earlier ones.
  void Start() {
    kel::Options o;
    o.headless = true;
    o.seed = 1;
    o.prefsPath = (dir_ / "prefs.db").string();
    game_ = std::make_unique<kel::Game>(o);
    std::string error;
    ASSERT_TRUE(game_->Start(&error)) << error;
    Run(kFrame);
  }
  // Steps the game and not just its engine, and runs at least one frame however short the time.
  void Run(float seconds) {
    for (int i = 0, n = std::max(1, static_cast<int>(seconds / kFrame + 0.5f)); i < n; ++i)
      game_->Frame(kFrame);
  }
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game_->Tap(name, &why)) << why;
  }
  // Looks among switched-off objects too and then asks whether the object and its parents are on.
  // A name that finds nothing counts as hidden.
  bool Shown(const std::string& name) {
    auto* o = game_->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  std::string Label(const std::string& name) { return game_->LabelText(name).value_or("<none>"); }
  // Goes the player's way, through the offer panel and its button. What opens next depends on the
  // state of the load, so the caller checks for the overlay, the retry panel or the not-available
  // panel.
  void OfferVideo() {
    ASSERT_NE(MenuManager::instance, nullptr);
    MenuManager::instance->watchAdClicked();
    ASSERT_TRUE(Shown("MenuManager.watchAdPanel"));
    Tap("MenuManager.WatchVideoClicked");
  }

  std::filesystem::path dir_;
  std::unique_ptr<kel::Game> game_;
};

TEST_F(AdMenuTest, WatchedVideoShowsTheRewardInTheMenuLoadedAgain) {
  Start();
  auto* ads = AdManager::getInstance();
  ASSERT_NE(ads, nullptr);
  // The menu loaded again brings a copy that points the survivor at the new menu.
  ASSERT_TRUE(game_->engine().LoadSceneNow("menu"));
  Run(1.2f);
  EXPECT_EQ(AdManager::getInstance(), ads);
  EXPECT_EQ(ads->manager.get(), MenuManager::instance);

  OfferVideo();
  EXPECT_EQ(Label("MenuManager.watchAddMessage"), "Watch a video to get 200 coins.");
  EXPECT_TRUE(Shown("RewardedVideoOverlay"));
  // The extra 0.2 s is twelve frames for the reward and the close to pass from the video to the
  // manager and on to the menu.
  Run(eng::ads::DesktopAdDebug().videoSeconds + 0.2f);
  EXPECT_FALSE(Shown("RewardedVideoOverlay"));
  EXPECT_TRUE(Shown("MenuManager.adRewardedPanel"));
  EXPECT_FALSE(Shown("MenuManager.watchAdPanel"));
  EXPECT_EQ(Label("MenuManager.rewardMessage"), "You have received 200 coins.");
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 5200);
  EXPECT_EQ(Label("MenuManager.coinsText"), "5200");
  Tap("MenuManager.rewardedDialogOkClicked");
  EXPECT_FALSE(Shown("MenuManager.adRewardedPanel"));
}

TEST_F(AdMenuTest, FailedLoadOffersRetryThenWaitThenTheVideo) {
  // Set before the start, so that the game's very first load fails.
  eng::ads::DesktopAdDebug().failLoads = true;
  Start();
  Run(1.2f);
  OfferVideo();
  EXPECT_TRUE(Shown("MenuManager.adRewardedRetryPanel"));
  EXPECT_FALSE(Shown("MenuManager.watchAdPanel"));
  EXPECT_FALSE(Shown("RewardedVideoOverlay"));

  eng::ads::DesktopAdDebug().failLoads = false;
  Tap("MenuManager.rewardedDialogRetryClicked");
  EXPECT_FALSE(Shown("MenuManager.adRewardedRetryPanel"));
  OfferVideo();  // the new one is still loading
  EXPECT_TRUE(Shown("MenuManager.adRewardedNotAvailablePanel"));
  Tap("MenuManager.CloseRewardNotAvailable");
  EXPECT_FALSE(Shown("MenuManager.adRewardedNotAvailablePanel"));

  Run(1.2f);
  OfferVideo();
  EXPECT_TRUE(Shown("RewardedVideoOverlay"));
  Run(1);
  Tap("RewardedVideoPlayer.CloseVideo");
  // Time for a stray reward to show itself after the early close. The missing key below then means
  // that no balance was ever written, not just that it stayed the same.
  Run(0.5f);
  EXPECT_FALSE(Shown("MenuManager.adRewardedPanel"));
  EXPECT_FALSE(eng::Prefs::HasKey(keys::COINS));
}

TEST_F(AdMenuTest, RatePromptShowsOnTheMenuAfterItIsArmed) {
  Start();
  EXPECT_FALSE(Shown("RateUsHelper.rateUsPanel"));
  // Arming opens nothing by itself. The choice is made when a menu starts, hence the reload.
  LevelManager::getInstance()->showRateUs();
  ASSERT_TRUE(game_->engine().LoadSceneNow("menu"));
  Run(kFrame);
  EXPECT_TRUE(Shown("MenuManager.rateUsPanel"));
  Tap("MenuManager.RateUsLaterClicked");
  EXPECT_FALSE(Shown("RateUsHelper.rateUsPanel"));
  ASSERT_TRUE(game_->engine().LoadSceneNow("menu"));
  Run(kFrame);
  EXPECT_FALSE(Shown("RateUsHelper.rateUsPanel"));  // once per day of the month
}

TEST_F(AdMenuTest, MoreGamesFromSettingsUseTheMenuTransitionAndClick) {
  Start();
  auto* handler = game_->engine().FindObjectOfType<MoreGamesHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_NE(handler->anim, nullptr);  // the menu's screen transition
  ASSERT_NE(MenuManager::instance, nullptr);
  MenuManager::instance->ShowSettings();
  // Empties the sound list, so the click found below can only come from the tap that follows.
  game_->TakeSounds();
  Tap("MoreGamesHandler.ShowMoreGames");
  EXPECT_TRUE(Shown("MoreGamesHandler.panel"));
  auto sounds = game_->TakeSounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "click"), sounds.end());
  // The button's name ends in the game's identifier, so the test takes it from the settings in use
  // and needs at least one game in them.
  const std::string first = eng::Deployment().moreGames.at(0);
  Tap("MoreGamesHandler.OpenPlayStoreGame:" + first);
  auto asked = game_->TakePhoneRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, eng::Deployment().StoreLinkFor(first));
  Tap("MoreGamesHandler.GoBackToMenu");
  EXPECT_FALSE(Shown("MoreGamesHandler.panel"));
}

// The rate prompt opens when the menu starts only as LevelManager allows.
TEST_F(AdsFixture, RateUsHelperFollowsCanShowRateUs) {
  struct Case {
    bool armed;
    int storedLastDay;  // 0: none stored
    bool masterSwitch;
    bool shows;
  };
  // With the clock on the 14th, a stored 14 blocks the prompt and a stored 13 lets it through. An
  // unarmed prompt or a master switch that is off keeps it shut whatever day is stored.
  const Case cases[] = {
      {false, 0, true, false}, {true, 0, true, true},   {true, 14, true, false},
      {true, 13, true, true},  {true, 3, false, false},
  };
  eng::LocalClock::SetFixed(eng::TicksFromCivil(2026, 5, 14, 9, 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "armed " << c.armed << " last_day " << c.storedLastDay);
    eng::Prefs::DeleteAll();
    if (c.storedLastDay) eng::Prefs::SetInt(keys::LAST_DAY, c.storedLastDay);
    // Each case gets its own engine over a wiped store, so no manager or stored day from the case
    // before can decide this one.
    eng::Engine e;
    e.MakeCurrent();
    auto* level = e.CreateObject("LevelManager")->AddComponent<LevelManager>();
    level->canShowRateUsPanel = c.masterSwitch;
    if (c.armed) level->showRateUs();
    auto* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    e.BeginBuild();
    BuildAdPanels(e, canvas);
    e.EndBuild();
    e.Frame(kFrame);
    auto* panel = e.FindNamed("RateUsHelper.rateUsPanel", true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->activeSelf(), c.shows);
    // Opening writes today's day, 14; a prompt that stays shut leaves the stored day untouched, or
    // absent, which reads as 0.
    EXPECT_EQ(eng::Prefs::GetInt(keys::LAST_DAY, 0), c.shows ? 14 : c.storedLastDay);
    // The day just stored would now block the prompt, yet the open panel must stay: the choice is
    // made once, at the start.
    e.Frame(kFrame);
    EXPECT_EQ(panel->activeSelf(), c.shows);
  }
  // The engines of the cases are destroyed by now, so the fixture's own becomes current again for
  // the tear-down.
  engine_.MakeCurrent();
  eng::LocalClock::UseSystem();
}

TEST_F(AdsFixture, RateUsHelperWithoutLevelManagerStaysHidden) {
  auto* panel = engine_.CreateObject("rateUsPanel");
  panel->SetActive(false);
  engine_.CreateObject("RateUsHelper")->AddComponent<RateUsHelper>()->rateUsPanel = panel;
  engine_.Frame(kFrame);
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(AdsFixture, MoreGamesOpenTheirStorePages) {
  eng::DeploymentSettings d;
  // The placeholder is replaced by the game's identifier, which gives the two addresses expected
  // below.
  d.storeDetailsLink = "https://store.test/app?id={package}";
  d.moreGames = {"com.maker.ludo", "org.maker.snakes_ladders"};
  eng::InstallDeploymentSettings(d);
  auto* canvas = engine_.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  engine_.BeginBuild();
  BuildAdPanels(engine_, canvas);
  BuildShowMoreGamesButton(engine_, canvas);
  engine_.EndBuild();
  engine_.Frame(kFrame);
  // Drops anything asked for during the build and the first frame, so that exactly two requests
  // remain to be counted.
  eng::Phone::Get().TakeRequests();

  auto press = [&](const std::string& name) {
    auto* o = engine_.FindNamed(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->GetComponent<eng::Button>()->Press()) << name;
  };
  auto* panel = engine_.FindNamed("MoreGamesHandler.panel", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeSelf());
  press("MoreGamesHandler.ShowMoreGames");
  EXPECT_TRUE(panel->activeSelf());
  press("MoreGamesHandler.OpenPlayStoreGame:com.maker.ludo");
  press("MoreGamesHandler.OpenPlayStoreGame:org.maker.snakes_ladders");
  auto asked = eng::Phone::Get().TakeRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, "link");
  EXPECT_EQ(asked[0].text, "https://store.test/app?id=com.maker.ludo");
  EXPECT_EQ(asked[1].text, "https://store.test/app?id=org.maker.snakes_ladders");
  press("MoreGamesHandler.GoBackToMenu");
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(eng::Phone::Get().TakeRequests().empty());

  auto* handler = engine_.FindObjectOfType<MoreGamesHandler>();
  // This call must leave the phone alone: no link is asked for.
  handler->OpenAppstoreStoreGame("123456");
  EXPECT_TRUE(eng::Phone::Get().TakeRequests().empty());
}

TEST(MoreGamesNames, ListShowsTheLastPartOfTheIdentifier) {
  struct Case {
    const char* id;
    const char* shown;
  };
  // The part after the last dot is taken, underscores become spaces and the first letter is
  // raised: "snakes_ladders" becomes "Snakes ladders". Without a dot the whole identifier is that
  // part. With nothing after the last dot the identifier is shown unchanged, so the list never has
  // an empty label.
  const Case cases[] = {{"com.maker.ludo", "Ludo"},
                        {"org.maker.snakes_ladders", "Snakes ladders"},
                        {"plain", "Plain"},
                        {"com.maker.", "com.maker."}};
  for (const auto& c : cases) EXPECT_EQ(MoreGamesHandler::DisplayName(c.id), c.shown) << c.id;
}

class PushTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    auto p = std::make_unique<eng::push::DesktopPush>();
    // Taken before ownership moves to Push below; it stays valid until TearDown installs null.
    push_ = p.get();
    push_->token = kToken;
    eng::push::Push::Install(std::move(p));
  }
  void TearDown() override {
    eng::push::Push::Install(nullptr);
    AdsFixture::TearDown();
  }
  static constexpr const char* kToken = "tok-7f3a-SECRET-c0ffee";
  eng::push::DesktopPush* push_ = nullptr;
};

TEST_F(PushTest, TokenArrivesButIsNeverLogged) {
  auto* handler = engine_.CreateObject("PushMessagingHandler")->AddComponent<PushMessagingHandler>();
  engine_.Frame(kFrame);
  engine_.Frame(kFrame);
  EXPECT_FALSE(handler->isInitialized);
  // Delivered after the two frames, so the handler has started and subscribed.
  push_->Deliver({"news-desk", "hello"});
  auto log = eng::Log::TakeRecent();
  EXPECT_NE(IndexOf(log, "InitCallBack"), -1);
  EXPECT_TRUE(Contains(log, "registration token"));
  EXPECT_NE(IndexOf(log, "Received a new message from: news-desk"), -1);
  EXPECT_FALSE(Contains(log, kToken));
  // Looks for a piece of the token as well, so a shortened or split token in the log would also be
  // caught.
  EXPECT_FALSE(Contains(log, "SECRET"));

  // Gone with its scene: no handler is left to call into freed memory.
  engine_.Destroy(handler->gameObject());
  engine_.Frame(kFrame);
  EXPECT_EQ(push_->subscriptions(), 0);
  // A message sent after the handler has gone must find no receiver and leave no trace in the log.
  push_->Deliver({"late", "x"});
  EXPECT_FALSE(Contains(eng::Log::TakeRecent(), "late"));
}

TEST_F(PushTest, UnavailablePackageLogsItsStatusOnce) {
  // Set before the handler exists, because it asks for the status when it starts.
  push_->status = eng::push::DependencyStatus::UnavailableMissing;
  engine_.CreateObject("PushMessagingHandler")->AddComponent<PushMessagingHandler>();
  engine_.Frame(kFrame);
  engine_.Frame(kFrame);
  auto log = eng::Log::TakeRecent();
  // Counts over two frames, so a handler that asked and logged again on each frame would give 2.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("UnavailableMissing") != l.npos; }),
            1);
  EXPECT_EQ(IndexOf(log, "InitCallBack"), -1);
  EXPECT_EQ(push_->subscriptions(), 0);
}

}  // namespace
