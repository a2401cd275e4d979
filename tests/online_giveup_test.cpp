// Giving up an online match, played by two real game processes through a real room service: the
// one who gives up loses his stake and goes to the menu, the other wins a second later, and a winner
// can double his reward with the rewarded video.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/TwoDevices.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::TwoDevices;

constexpr int kStart = 5000, kStake = 250;  // a fresh profile's coins; the default city's stake

bool Logged(const json& log, const std::string& what) {
  return log.is_array() && std::any_of(log.begin(), log.end(), [&](const json& l) {
           return l.is_string() && l.get<std::string>().find(what) != std::string::npos;
         });
}

class OnlineGiveUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rooms_.ready()) << rooms_.error();
    master_ = rooms_.Add(DeviceOptions{1, "CarromOnline", ""});
    ASSERT_NE(master_, nullptr) << rooms_.error();
    master_->Send(json{{"realtime", true}});
    master_->Send(json{{"clock", "2026-12-15T10:00:00"}});
    ASSERT_EQ(master_->Until({{"text:MatchmakingManager.searchingText", "*"}}, 15).value("until", false), true)
        << rooms_.Tails();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    joiner_ = rooms_.Add(DeviceOptions{2, "CarromOnline", ""});
    ASSERT_NE(joiner_, nullptr) << rooms_.error();
    joiner_->Send(json{{"realtime", true}});
    // Both run at once until the match has begun on each.
    for (Device* d : {master_, joiner_})
      d->Send(json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", 20}});
    for (Device* d : {master_, joiner_}) {
      std::optional<json> answer = d->ReadLine(30);
      ASSERT_TRUE(answer && answer->value("until", false)) << d->name << "\n" << rooms_.Tails();
    }
  }

  // The joiner opens the quit dialog and gives up; both run until he is on the menu and the master
  // has seen him go. Returns what the master showed at that moment.
  json JoinerGivesUp() {
    joiner_->Send(json{{"tap", "ShowQuitDialog"}});
    const json dialog = joiner_->Dump({"text:quitMessage", "text:quitSubMessage", "text:quitButton"});
    EXPECT_EQ(dialog["text:quitMessage"], "Do you want to Give Up?");
    EXPECT_EQ(dialog["text:quitSubMessage"], "You will lose " + std::to_string(kStake) + " bet coins");
    EXPECT_EQ(dialog["text:quitButton"], "Give Up");
    joiner_->Send(json{{"tap", "CarromGameManager.quitButton"}});
    joiner_->Send(json{{"until", {{"scene", "menu"}}}, {"seconds", 10}});
    master_->Send(json{{"until", {{"active:disconnect", true}}}, {"seconds", 15}});
    std::optional<json> left = joiner_->ReadLine(20);
    EXPECT_TRUE(left && left->value("until", false)) << "the joiner is not on the menu\n" << rooms_.Tails();
    std::optional<json> seen = master_->ReadLine(20);
    EXPECT_TRUE(seen && seen->value("until", false)) << "the master never saw him go\n" << rooms_.Tails();
    return master_->Dump({"active:gameOverPanel", "pref:coins"});
  }

  TwoDevices rooms_;
  Device* master_ = nullptr;
  Device* joiner_ = nullptr;
};

// The stake was taken from both when the match began; the one who gives up keeps that loss, and the
// one who stays is told first and declared the winner a second later, paid twice the stake.
TEST_F(OnlineGiveUp, TheOneWhoGivesUpLosesTheStakeAndTheOtherWinsASecondLater) {
  const json atTheNotice = JoinerGivesUp();
  EXPECT_EQ(atTheNotice["active:gameOverPanel"], false) << "the win comes a second after the notice";
  EXPECT_EQ(atTheNotice["pref:coins"], kStart - kStake);

  const json over = master_->Until({{"active:gameOverPanel", true}}, 10);
  ASSERT_EQ(over.value("until", false), true) << rooms_.Tails();
  // The notice goes once the result is up, clear of the game-over title.
  EXPECT_EQ(master_->Until({{"active:disconnect", false}, {"active:home", true}}, 5).value("until", false), true);
  const json master = master_->Dump({"pref:coins", "log"});
  EXPECT_EQ(master["pref:coins"], kStart - kStake + 2 * kStake);
  EXPECT_TRUE(Logged(master["log"], "game over, won")) << master["log"].dump();

  const json joiner = joiner_->Dump({"scene", "pref:coins", "log"});
  EXPECT_EQ(joiner["scene"], "menu");
  EXPECT_EQ(joiner["pref:coins"], kStart - kStake);
  EXPECT_FALSE(Logged(joiner["log"], "game over")) << "the one who gave up has no result of his own";
}

// The winner of a random match takes the offer after the curtain: the video plays and pays four
// times the stake on top of the win, and the day is kept.
TEST_F(OnlineGiveUp, TheWinnerDoublesTheRewardWithTheRewardedVideo) {
  JoinerGivesUp();
  const json offer =
      master_->Until({{"active:doubleCoins", true}, {"text:winnercoins", std::to_string(2 * kStake) + " coins"}}, 15);
  ASSERT_EQ(offer.value("until", false), true) << offer.dump() << "\n" << rooms_.Tails();
  EXPECT_EQ(master_->Dump({"pref:coins"})["pref:coins"], kStart - kStake + 2 * kStake);

  master_->Send(json{{"tap", "OnDoubleCoinsClicked"}});
  const json paid = master_->Until({{"active:adRewardedPanel", true}}, 15);
  ASSERT_EQ(paid.value("until", false), true) << rooms_.Tails();
  const json after = master_->Dump({"text:rewardMessage", "pref:coins", "pref:double_coin", "active:doubleCoins"});
  EXPECT_EQ(after["text:rewardMessage"], "You have received " + std::to_string(4 * kStake) + " coins.");
  EXPECT_EQ(after["pref:coins"], kStart - kStake + 2 * kStake + 4 * kStake);
  EXPECT_EQ(after["pref:double_coin"], 15);
  EXPECT_EQ(after["active:doubleCoins"], false);
}

}  // namespace
}  // namespace kel
