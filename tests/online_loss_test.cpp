// The online match through a room service that throws away a tenth of the unreliable datagrams it
// relays (the slider's striker-position events and the pieces' state streams): the boards must
// stay in step anyway, since every shot travels whole by a reliable call and only looks are
// carried unreliably.
#include <gtest/gtest.h>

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

class OnlineUnderLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rooms_.ready()) << rooms_.error();
    // The service says so when it starts: the loss below is real, not a flag it ignored.
    ASSERT_NE(rooms_.service().StderrText().find("dropping 10% of the unreliable datagrams"),
              std::string::npos)
        << rooms_.service().StderrText();
    ASSERT_TRUE(
        pair_.MeetInRandomRoom(DeviceOptions{1, "CarromOnline", ""}, DeviceOptions{2, "CarromOnline", ""}));
  }

  // The player on turn slides his striker along the baseline in small steps (each one an event
  // the other device hears of only through the lossy relay), then pulls it back `side` across and
  // lets go; where it lies on a piece and cannot go, he slides on and tries again. False when no
  // shot went.
  bool Strike(Device* d, float side) {
    const bool bottom = pair_.Bottom(d);
    const float y = pair_.BaselineOf(d);
    const float handleY = bottom ? -OnlineMatchPair::kHandleY : OnlineMatchPair::kHandleY;
    const float back = bottom ? -1.1f : 1.1f;
    pair_.RunBoth(1.6);  // the striker glides in
    float x = 0;
    for (float next : {0.3f, -0.5f, 0.8f, -1.1f, 1.2f}) {
      d->Send(json{{"pointer", "down"}, {"world", {x, handleY}}});
      d->Send(json{{"seconds", 0.05}});
      for (int step = 1; step <= 5; ++step) {
        d->Send(json{{"pointer", "move"}, {"world", {x + (next - x) * step / 5, handleY}}});
        d->Send(json{{"seconds", 0.05}});
      }
      d->Send(json{{"pointer", "up"}, {"world", {next, handleY}}});
      x = next;
      OnlineMatchPair::Drag(d, {x + 0.02f, y}, {x + 0.02f + side, y + back}, 0.1);
      pair_.RunBoth(0.5);
      if (pair_.LogOf(d).Has("board hash shot")) return true;
    }
    return false;
  }

  TwoDevices rooms_{true, {"--drop-unreliable", "10"}};
  OnlineMatchPair pair_{rooms_};
};

// Every shot starts from the same board on both devices, and the watching board's own run of it
// ends where the striking board's does; the turn changes hands on the way.
TEST_F(OnlineUnderLoss, TheBoardsStayInStepShotAfterShot) {
  const float sides[] = {0.25f, -0.4f, 0.1f, 0.55f, -0.2f, 0.35f};
  std::vector<Device*> strikers;
  int handovers = 0;
  for (float side : sides) {
    Device* s = pair_.WhoseTurn(20);
    ASSERT_NE(s, nullptr) << "nobody's turn began after " << strikers.size() << " shots\n" << rooms_.Tails();
    if (!strikers.empty() && strikers.back() != s) ++handovers;
    strikers.push_back(s);
    SCOPED_TRACE(::testing::Message() << "shot " << strikers.size() << " by " << s->name);
    ASSERT_TRUE(Strike(s, side)) << s->name << " could not shoot\n" << rooms_.Tails();
    ASSERT_TRUE(pair_.AwaitJudgement(s)) << "the shot was never judged\n" << rooms_.Tails();
    EXPECT_TRUE(pair_.BoardsAgree(s));
    if (strikers.size() >= 4 && handovers >= 2) break;
  }
  EXPECT_GE(strikers.size(), 4u);
  EXPECT_GE(handovers, 2) << "the turn should have changed hands";

  // After the last shot's final places have arrived, both boards hold the same pieces.
  pair_.RunBoth(1.5);
  const json a = pair_.master->Dump({"board", "text:leftScoreView", "text:rightScoreView"});
  const json b = pair_.joiner->Dump({"board", "text:leftScoreView", "text:rightScoreView"});
  EXPECT_EQ(a["board"], b["board"]);
  EXPECT_EQ(a["text:leftScoreView"], b["text:rightScoreView"]);
  EXPECT_EQ(a["text:rightScoreView"], b["text:leftScoreView"]);
}

}  // namespace
}  // namespace kel
