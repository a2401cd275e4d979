// The online match played by two real game processes through a real room service: both boards in
// step after every shot, the stake and the payout, the turn handed over through the master.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/OnlineMatchHelpers.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::OnlineMatchPair;
using testing::TwoDevices;

class OnlineMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rooms_.ready()) << rooms_.error();
    // The master makes the room and waits in it; the seed of its draw lets it move first.
    ASSERT_TRUE(
        pair_.MeetInRandomRoom(DeviceOptions{1, "CarromOnline", ""}, DeviceOptions{2, "CarromOnline", ""}));
    master_ = pair_.master;
    joiner_ = pair_.joiner;
  }

  TwoDevices rooms_;
  OnlineMatchPair pair_{rooms_};
  Device* master_ = nullptr;
  Device* joiner_ = nullptr;
};

// Shots alternate through the master's hand-over; before every shot both boards hold the same
// pieces at the same places, and the watching board's own run of the shot already ends where the
// shooting board's does, so no piece has to jump when the final places arrive.
TEST_F(OnlineMatch, BothBoardsRunEveryShotAlikeAndTheTurnPassesThroughTheMaster) {
  for (Device* d : {master_, joiner_}) {
    json j = d->Dump({"pref:coins", "text:leftScoreView", "text:rightScoreView"});
    EXPECT_EQ(j["pref:coins"], 5000 - 250) << d->name << ": the stake is taken when the match begins";
    EXPECT_EQ(j["text:leftScoreView"], "0");
  }
  const json colours = master_->Dump({"text:playerPuckMessage"});
  const json joinerColours = joiner_->Dump({"text:playerPuckMessage"});
  EXPECT_NE(colours["text:playerPuckMessage"], joinerColours["text:playerPuckMessage"]);

  const float sides[] = {0.25f, -0.4f, 0.1f, 0.55f};
  std::vector<Device*> shooters;
  for (float side : sides) {
    Device* s = pair_.WhoseTurn(20);
    ASSERT_NE(s, nullptr) << "nobody's turn began\n" << rooms_.Tails();
    shooters.push_back(s);
    ASSERT_TRUE(pair_.Shoot(s, side)) << s->name << " could not shoot\n" << rooms_.Tails();
    ASSERT_TRUE(pair_.AwaitJudgement(s, 30)) << "the shot was never judged\n" << rooms_.Tails();
    EXPECT_TRUE(pair_.BoardsAgree(s));
  }
  // A shot that pockets nothing of the shooter's passes the turn: both players shot.
  EXPECT_NE(std::find(shooters.begin(), shooters.end(), joiner_), shooters.end());
  EXPECT_NE(std::find(shooters.begin(), shooters.end(), master_), shooters.end());

  // Both devices show the same score.
  const json a = master_->Dump({"text:leftScoreView", "text:rightScoreView"});
  const json b = joiner_->Dump({"text:leftScoreView", "text:rightScoreView"});
  EXPECT_EQ(a["text:leftScoreView"], b["text:rightScoreView"]);
  EXPECT_EQ(a["text:rightScoreView"], b["text:leftScoreView"]);
}

// The opponent leaving mid-match makes the one who stays the winner, paid twice the stake in a
// random match; experience on the winner's side.
TEST_F(OnlineMatch, TheOneWhoStaysWinsWhenTheOtherLeaves) {
  joiner_->process().Kill();
  json j = master_->Until({{"active:gameOverPanel", true}}, 20);
  ASSERT_EQ(j.value("until", false), true) << rooms_.Tails();
  master_->Send(json{{"seconds", 0.5}});
  j = master_->Dump({"pref:coins", "log"});
  EXPECT_EQ(j["pref:coins"], 5000 - 250 + 2 * 250);
  bool won = false;
  for (const auto& l : j["log"])
    won = won || l.get<std::string>().find("game over, won") != std::string::npos;
  EXPECT_TRUE(won);
}

}  // namespace
}  // namespace kel
