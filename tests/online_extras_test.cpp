// The online match's screen around the shots, in process: the quit and give-up dialog, the way back
// to the menu, the shares, the doubled-reward offer after the curtain and the reward panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "match/CarromGameManager.h"
#include "platform/ads/DesktopAds.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/net/RoomClient.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "profile/StoredKeys.h"
#include "shell/AdManager.h"
#include "shell/LevelManager.h"
#include "support/FreePort.h"
#include "support/HeadlessGame.h"
#include "support/TwoDevices.h"

namespace {

using kel::CarromGameManager;

constexpr float kFrame = 1 / 60.f;

// Remembers the app requests the match sends and answers each at once.
struct AppRequestSeen {
  std::string message;
  std::vector<std::string> to;
  int maxRecipients = 0;
  std::string data, title;
};

class RecordingSocial : public eng::OfflineSocialPackage {
 public:
  explicit RecordingSocial(std::vector<AppRequestSeen>* seen) : seen_(seen) {}
  void AppRequest(const std::string& message, const std::vector<std::string>& to, int maxRecipients,
                  const std::string& data, const std::string& title, eng::SocialCallback cb) override {
    seen_->push_back({message, to, maxRecipients, data, title});
    if (cb) cb(eng::SocialResult{});
  }

 private:
  std::vector<AppRequestSeen>* seen_;
};

class OnlineExtras : public kel::testing::HeadlessGame {
 protected:
  void TearDown() override {
    eng::SocialPackage::Install(nullptr);
    HeadlessGame::TearDown();
  }

  // The game on the menu, its room service on `port` (0: a port nothing listens on).
  void StartOn(int port = 0) {
    if (port == 0) port = kel::testing::FreeLoopbackPort(SOCK_DGRAM);
    std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(in);
    config["roomsHost"] = "127.0.0.1";
    config["roomsPort"] = port;
    config["backendEndpoint"] = "";
    config["socialEndpoint"] = "";
    std::ofstream((dir / "config.json").string()) << config.dump(2) << "\n";
    kel::Options o = Headless(5);
    o.configPath = (dir / "config.json").string();
    StartGame(o);
  }
  void Run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) game->Frame(kFrame);
  }
  // The online scene in `mode` at stake `bet`, its first frames run.
  CarromGameManager& Enter(kel::Bet bet, kel::GameMode mode = kel::MULTIPLAYER) {
    kel::LevelManager::instance->gameMode = mode;
    kel::LevelManager::instance->gameBet = bet;
    game->engine().LoadScene("CarromOnline");
    Run(3 * kFrame);
    EXPECT_NE(CarromGameManager::Instance, nullptr);
    return *CarromGameManager::Instance;
  }
  // Real time until `done` holds, at most `seconds`: a room service is on the other side.
  bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      game->Frame(kFrame);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The match ends with this device's player the winner or the loser, and the curtain closes.
  void EndMatch(CarromGameManager& gm, bool won) {
    gm.player = 1;
    gm.opponentPlayer = 2;
    gm.GameOver(won ? 1 : 2);
    Run(1);
  }
  bool Active(const std::string& name) {
    auto* o = game->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  std::string Label(const std::string& name) { return game->LabelText(name).value_or("<none>"); }
  void Tap(const std::string& name) {
    std::string why;
    EXPECT_TRUE(game->Tap(name, &why)) << why;
  }
  std::vector<std::string> Shares() {
    std::vector<std::string> out;
    for (const eng::PhoneRequest& r : game->TakePhoneRequests())
      if (r.kind == "share") out.push_back(r.text);
    return out;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& what) {
    return std::find(list.begin(), list.end(), what) != list.end();
  }
  static void Today(int day) { eng::LocalClock::SetFixed(eng::TicksFromCivil(2026, 12, day, 12, 0, 0)); }
  static int Coins() { return eng::Prefs::GetInt(kel::keys::COINS, -1); }
};

// Before the match has begun leaving costs nothing; after it the dialog says what the stake is,
// in plain figures. The pause button and the back key both open it; the back key shuts it again.
TEST_F(OnlineExtras, TheQuitDialogAsksToQuitBeforeTheMatchAndToGiveUpTheStakeAfterIt) {
  StartOn();
  struct Case {
    bool started;
    kel::Bet bet;
    const char *message, *detail, *button;
  };
  const Case cases[] = {
      {false, kel::BET_500, "Do you want to quit the game?", "", "Quit"},
      {true, kel::BET_500, "Do you want to Give Up?", "You will lose 500 bet coins", "Give Up"},
      {true, kel::BET_50K, "Do you want to Give Up?", "You will lose 50000 bet coins", "Give Up"},
      {false, kel::BET_50K, "Do you want to quit the game?", "", "Quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    CarromGameManager& gm = Enter(c.bet);
    gm.IsGameStarted = c.started;  // as "BeginGame" leaves it
    ASSERT_FALSE(Active("quitPanel"));
    game->Back();
    Run(kFrame);
    ASSERT_TRUE(Active("quitPanel"));
    EXPECT_EQ(Label("CarromGameManager.quitMessage"), c.message);
    EXPECT_EQ(Label("CarromGameManager.quitSubMessage"), c.detail);
    EXPECT_EQ(Label("CarromGameManager.quitButton"), c.button);
    game->Back();
    Run(kFrame);
    EXPECT_FALSE(Active("quitPanel"));
    game->TakeSounds();
    Tap("CarromGameManager.ShowQuitDialog");
    EXPECT_TRUE(Active("quitPanel"));
    EXPECT_EQ(Label("CarromGameManager.quitButton"), c.button);
    Tap("CarromGameManager.HideQuitDialog");
    EXPECT_FALSE(Active("quitPanel"));
    EXPECT_EQ(game->TakeSounds(), (std::vector<std::string>{"click", "click"}));
  }
}

// After the curtain: the prize is twice the stake in the menu's coin format, and the doubled reward
// is offered only to a winner, with a video ready, on a day not next to the one it was last taken.
TEST_F(OnlineExtras, TheDoubledRewardIsOfferedByTheDayItWasLastTaken) {
  StartOn();
  struct Case {
    const char* what;
    int today;
    std::optional<int> taken;  // stored "double_coin"; none: never stored
    bool won = true, video = true;
    kel::Bet bet = kel::BET_250;
    bool offered;
    const char* prize;
  };
  const Case cases[] = {
      {"never stored", 15, std::nullopt, true, true, kel::BET_250, true, "500 coins"},
      {"stored as never taken", 15, 100, true, true, kel::BET_10K, true, "20K coins"},
      {"taken today", 15, 15, true, true, kel::BET_250, false, "500 coins"},
      {"taken yesterday", 15, 14, true, true, kel::BET_250, false, "500 coins"},
      {"taken tomorrow by number", 15, 16, true, true, kel::BET_250, false, "500 coins"},
      {"taken two days ago", 15, 13, true, true, kel::BET_2500, true, "5000 coins"},
      {"taken on the 31st, today the 1st", 1, 31, true, true, kel::BET_250, true, "500 coins"},
      {"lost", 15, 100, false, true, kel::BET_50K, false, "100K coins"},
      {"no video ready", 15, 100, true, false, kel::BET_250, false, "500 coins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Today(c.today);
    if (c.taken) eng::Prefs::SetInt(kel::keys::DOUBLE_COIN, *c.taken);
    CarromGameManager& gm = Enter(c.bet);
    Run(eng::ads::DesktopAdDebug().loadSeconds + 0.2f);
    kel::AdManager* ads = kel::AdManager::getInstance();
    ASSERT_NE(ads, nullptr);
    ASSERT_TRUE(ads->IsRewardedVideoAvailable());
    if (!c.video) ads->rewardBasedVideo.reset();
    EXPECT_FALSE(Active("doubleCoins"));
    EndMatch(gm, c.won);
    EXPECT_EQ(Active("doubleCoins"), c.offered);
    EXPECT_TRUE(Active("winnercoins"));
    EXPECT_EQ(Label("winnercoins"), c.prize);
    EXPECT_TRUE(Active("CarromGameManager.home"));
    EXPECT_TRUE(Active("CarromGameManager.ShareScore"));
    if (!c.video) ads->RetryRewardedVideo();
  }
}

// The winner at a stake of 500 watches the double-coins video: 2000 coins, shown on the match's
// own panel, the coin sound a second after it opens, and the day is kept so the offer waits.
TEST_F(OnlineExtras, ADoubleCoinsVideoAfterAWonMatchPaysFourTimesTheStakeOnTheMatchPanel) {
  StartOn();
  Today(20);
  eng::Prefs::SetInt(kel::keys::COINS, 7000);
  CarromGameManager& gm = Enter(kel::BET_500);
  Run(eng::ads::DesktopAdDebug().loadSeconds + 0.2f);
  EndMatch(gm, true);
  ASSERT_TRUE(Active("doubleCoins"));
  Tap("OnDoubleCoinsClicked");
  EXPECT_FALSE(Active("doubleCoins"));
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::DOUBLE_COIN, -1), 20);
  ASSERT_TRUE(kel::AdManager::getInstance()->isDoubleCoins);
  Run(eng::ads::DesktopAdDebug().videoSeconds + 0.1f);
  ASSERT_TRUE(RunUntil([&] { return Active("adRewardedPanel"); }, 3));
  EXPECT_EQ(Coins(), 7000 + 2000);
  EXPECT_EQ(Label("rewardMessage"), "You have received 2000 coins.");
  const std::vector<std::string> atOnce = game->TakeSounds();
  EXPECT_FALSE(Has(atOnce, "coin_collect"));
  Run(1.1f);
  EXPECT_TRUE(Has(game->TakeSounds(), "coin_collect"));
  EXPECT_EQ(Coins(), 9000) << "paid once";
  Tap("OnCloseRewardedPanel");
  EXPECT_FALSE(Active("adRewardedPanel"));
}

// A menu video whose reward comes after the player has gone into an online match: the 200 coins are
// stored and the match, not the menu it left, shows them.
TEST_F(OnlineExtras, APlainVideoRewardArrivingInTheMatchShowsTheMatchPanel) {
  StartOn();
  Run(eng::ads::DesktopAdDebug().loadSeconds + 0.2f);
  kel::AdManager* ads = kel::AdManager::getInstance();
  ASSERT_NE(ads, nullptr);
  ASSERT_TRUE(ads->showRewardedVideo());
  const int before = eng::Prefs::GetInt(kel::keys::COINS, 5000);
  Enter(kel::BET_250);
  EXPECT_FALSE(Active("adRewardedPanel"));
  Run(eng::ads::DesktopAdDebug().videoSeconds + 0.1f);
  ASSERT_TRUE(RunUntil([&] { return Active("adRewardedPanel"); }, 3));
  EXPECT_EQ(Coins(), before + 200);
  EXPECT_EQ(Label("rewardMessage"), "You have received 200 coins.");
}

// The private code and the result go out with the game's own words and the share link; the
// invitation carries the code to the friend's app link.
TEST_F(OnlineExtras, TheSharesSendTheirTextsLetterForLetter) {
  kel::testing::TwoDevices service;
  ASSERT_TRUE(service.ready()) << service.error();
  StartOn(service.port());
  std::vector<AppRequestSeen> invites;
  eng::SocialPackage::Install(std::make_unique<RecordingSocial>(&invites));
  const std::string link = eng::Deployment().SHARE_URL;
  ASSERT_FALSE(link.empty());

  Enter(kel::BET_250, kel::CREATE_ROOM);
  ASSERT_TRUE(RunUntil([&] { return Active("shareRoomIdPanel"); }));
  const std::string code = game->engine().Get<eng::net::RoomClient>()->RoomName();
  ASSERT_EQ(code.size(), 4u);
  Shares();
  Tap("ShareMatchCode");
  Run(2 * kFrame);
  EXPECT_EQ(Shares(), (std::vector<std::string>{"Join me for a round of Carrom game using the PRIVATE MATCH code " + code +
                                                ".\nClick on the link to download this awesome,fun game KELVARA!\n" +
                                                link}));
  Tap("ShareMatchCodeFacebook");
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(invites[0].message, "Lets play Carrom private match");
  EXPECT_TRUE(invites[0].to.empty());
  EXPECT_EQ(invites[0].maxRecipients, 2);
  EXPECT_EQ(invites[0].data, code);
  EXPECT_EQ(invites[0].title, "Private Match");

  CarromGameManager& gm = Enter(kel::BET_250);
  gm.wonCoins = 500;  // as the win paid it
  EndMatch(gm, true);
  Shares();
  Tap("ShareScore");
  Run(2 * kFrame);
  EXPECT_EQ(Shares(), (std::vector<std::string>{"I earned 500 coins.I'm playing the most popular family game - "
                                                "Kelvara.\nDownload today and join me!\n" +
                                                link}));
}

// The rate prompt is armed on the way back only by a match this player won.
TEST_F(OnlineExtras, GoingBackToTheMenuArmsTheRatePromptOnlyAfterAWin) {
  StartOn();
  struct Case {
    const char* what;
    std::optional<bool> won;  // none: the match is still on
    bool armed;
  };
  // Once armed the prompt stays armed: the win comes last.
  const Case cases[] = {{"during the match", std::nullopt, false}, {"after a loss", false, false}, {"after a win", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarromGameManager& gm = Enter(kel::BET_250);
    if (c.won) {
      EndMatch(gm, *c.won);
      Tap("CarromGameManager.home");
    } else {
      gm.GoBackToMenu();
    }
    EXPECT_EQ(kel::LevelManager::instance->rateUsArmed(), c.armed);
    Run(kFrame);
    EXPECT_EQ(game->engine().sceneName(), "menu");
  }
}

}  // namespace
