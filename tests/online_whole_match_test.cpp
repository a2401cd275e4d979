// Whole online matches between two real game processes through a real room service, played with
// the pointer on the short board: the queen pocketed and covered, a foul, the other player clearing
// his colour; both screens agree on every shot, on the score and on the winner, and the stake and
// the payout come out right for a random and for a private match. And a turn that runs out.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "rules/ShotRules.h"
#include "shell/LevelManager.h"
#include "sim/BoardLayout.h"
#include "sim/BoardTunables.h"
#include "support/OnlineMatchHelpers.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::LogBook;
using testing::OnlineMatchPair;
using testing::TwoDevices;

constexpr int kStartCoins = 5000;
constexpr int kStartXp = 100;  // below the first level's threshold even with a win on top

// The match's own settings and rewards, as a device starts with them.
int Stake() { return static_cast<int>(LevelManager().gameBet); }
int TurnSeconds() { return static_cast<int>(LevelManager().turnTime); }
int WinXp() { return LeaderBoardManager().WIN_MATCH_XP; }
int LostXp() { return LeaderBoardManager().LOST_MATCH_XP; }

json Profile(const std::string& name) {
  return {{"name", name}, {"coins", kStartCoins}, {"xp", kStartXp}, {"show_help", 0}};
}

// Where the short board's piece of `suit` (0 black, 1 white, 2 queen) lies in the quarter of the
// board given by the signs of sx and sy.
std::array<float, 2> PieceAt(int suit, float sx, float sy) {
  for (const PieceSpot& p : QuickLayout())
    if (p.suit == suit && p.at.x * sx > 0 && p.at.y * sy > 0) return {p.at.x, p.at.y};
  ADD_FAILURE() << "the short board has no piece of suit " << suit << " there";
  return {0, 0};
}

// Runs both devices until `d` shows every item of `want` (labels, active flags, stored values);
// the last dump.
json ShowsSoon(OnlineMatchPair& pair, Device* d, const json& want, double seconds = 8) {
  std::vector<std::string> items;
  for (const auto& [item, v] : want.items()) items.push_back(item);
  json seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    pair.RunBoth(0.25);
    seen = d->Dump(items);
    bool all = true;
    for (const auto& [item, v] : want.items()) all = all && seen.contains(item) && seen[item] == v;
    if (all) return seen;
  } while (std::chrono::steady_clock::now() < end);
  return seen;
}

#define EXPECT_SHOWS(pair, device, ...)                                           \
  do {                                                                            \
    const json want_ = __VA_ARGS__;                                               \
    const json seen_ = ShowsSoon(pair, device, want_);                            \
    EXPECT_EQ(seen_, want_) << (device)->name << " does not show what it should"; \
  } while (0)

// Both devices are in the match on the short board, the master first to move.
struct MatchCase {
  const char* name;
  // Brings two devices into one room on the short board; the master is the one that made it.
  std::function<::testing::AssertionResult(TwoDevices&, OnlineMatchPair&)> meet;
  bool winnerPaid;  // a random match pays twice the stake; a private one pays nothing
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

::testing::AssertionResult MeetInRandomRoom(TwoDevices&, OnlineMatchPair& pair) {
  // Seed 1's draw lets the master move first.
  return pair.MeetInRandomRoom(DeviceOptions{1, "CarromOnlineQuick", "", Profile("Ann")},
                               DeviceOptions{2, "CarromOnlineQuick", "", Profile("Bo")});
}

// The menu's way into a private room, then the short board in the mode the menu chose: the
// settings object keeps the mode and the code across scenes, and a connection under way is
// taken over by the next scene's search.
::testing::AssertionResult MeetInPrivateRoom(TwoDevices& rooms, OnlineMatchPair& pair) {
  // Both start before the room is made: a start takes seconds in the sanitizer build. This
  // creator's seed draws a code and then lets it move first.
  Device* a = rooms.Add(DeviceOptions{3, "", "", Profile("Ann")});
  Device* b = rooms.Add(DeviceOptions{4, "", "", Profile("Bo")});
  if (!a || !b) return ::testing::AssertionFailure() << rooms.error();
  for (Device* d : {a, b}) {
    d->Send(json{{"realtime", true}});
    if (d->Dump({"scene"}).value("scene", "") != "menu")
      return ::testing::AssertionFailure() << d->name << " is not on the menu";
  }
  a->Send(R"({"frames": 5})");  // the home screen comes up on the first frame of the menu
  testing::CreatePrivateRoom(*a);
  a->Send(R"({"load": "CarromOnlineQuick"})");
  const json shown = a->Until(
      {{"active:shareRoomIdPanel", true}, {"text:matchcode", "*"}, {"scene", "CarromOnlineQuick"}}, 15);
  if (!shown.value("until", false))
    return ::testing::AssertionFailure() << "no private room on the short board: " << shown.dump() << "\n"
                                         << rooms.Tails();
  b->Send(R"({"frames": 5})");
  testing::JoinPrivateRoom(*b, shown["text:matchcode"].get<std::string>());
  b->Send(R"({"load": "CarromOnlineQuick"})");
  return pair.Meet(a, b);
}

class OnlineWholeMatch : public ::testing::TestWithParam<MatchCase> {
 protected:
  TwoDevices rooms_;
  OnlineMatchPair pair_{rooms_};
};

// One aimed shot: from `x` on the shooter's baseline at `target`, pulled back `pull`.
struct Shot {
  const char* what;
  bool byMaster;
  float x;
  std::array<float, 2> target;
  float pull;
};

TEST_P(OnlineWholeMatch, AShortMatchPlaysToTheGameOverScreenOnBothDevices) {
  ASSERT_TRUE(rooms_.ready()) << rooms_.error();
  ASSERT_TRUE(GetParam().meet(rooms_, pair_));
  Device* master = pair_.master;
  Device* joiner = pair_.joiner;
  const int stake = Stake();
  for (Device* d : {master, joiner})
    EXPECT_SHOWS(
        pair_, d,
        {{"pref:coins", kStartCoins - stake}, {"text:leftScoreView", "0"}, {"text:rightScoreView", "0"}});
  ASSERT_EQ(pair_.WhoseTurn(20), master) << "the master does not move first\n" << rooms_.Tails();
  EXPECT_SHOWS(pair_, master, {{"text:playerPuckMessage", "Collect WHITE coins"}});
  EXPECT_SHOWS(pair_, joiner, {{"text:playerPuckMessage", "Collect BLACK coins"}});

  const float pocket = board::kPocketCentre;
  const Shot shots[] = {
      {"the master pockets the queen", true, 1.f, PieceAt(2, 1, 1), 0.5f},
      {"the master covers her with a white", true, -1.f, PieceAt(1, -1, 1), 0.5f},
      {"the master's striker drops into a pocket", true, board::kBaselineEndX, {pocket, -pocket}, 0.6f},
      {"the joiner pockets a black", false, -1.f, PieceAt(0, -1, -1), 0.5f},
      {"the joiner pockets his last black", false, 1.f, PieceAt(0, 1, -1), 0.5f},
  };
  for (size_t i = 0; i < std::size(shots); ++i) {
    const Shot& s = shots[i];
    SCOPED_TRACE(s.what);
    Device* shooter = s.byMaster ? master : joiner;
    // The turn passes once, after the foul: the joiner's turn begins before his first shot.
    if (i == 3) {
      ASSERT_EQ(pair_.WhoseTurn(20), joiner) << rooms_.Tails();
    }
    ASSERT_TRUE(pair_.AimedShot(shooter, s.x, s.target, s.pull)) << shooter->name << " could not shoot\n"
                                                                 << rooms_.Tails();
    ASSERT_TRUE(pair_.AwaitJudgement(shooter)) << "the shot was never judged\n" << rooms_.Tails();
    EXPECT_TRUE(pair_.BoardsAgree(shooter));
    switch (i) {
      case 0:  // the queen is his to cover: he shoots again, nothing scored yet
        for (Device* d : {master, joiner})
          EXPECT_SHOWS(pair_, d, {{"text:leftScoreView", "0"}, {"text:rightScoreView", "0"}});
        break;
      case 1:
        EXPECT_SHOWS(pair_, master,
                     {{"text:leftScoreView", "1"}, {"text:queenRecoverLeft", rules::kRedRecovered}});
        EXPECT_SHOWS(pair_, joiner,
                     {{"text:rightScoreView", "1"}, {"text:queenRecoverRight", rules::kRedRecovered}});
        break;
      case 2:  // his white goes back on the board
        for (Device* d : {master, joiner}) EXPECT_SHOWS(pair_, d, {{"text:foulDetail", rules::kStrikerFoul}});
        EXPECT_SHOWS(pair_, master, {{"text:leftScoreView", "0"}});
        EXPECT_SHOWS(pair_, joiner, {{"text:rightScoreView", "0"}});
        break;
      case 3:
        EXPECT_SHOWS(pair_, joiner, {{"text:leftScoreView", "1"}});
        EXPECT_SHOWS(pair_, master, {{"text:rightScoreView", "1"}});
        break;
      default:
        break;
    }
  }

  for (Device* d : {master, joiner}) EXPECT_SHOWS(pair_, d, {{"active:gameOverPanel", true}});
  pair_.RunBoth(3);  // nothing more may happen: no turn, no second end, no second payout
  const json m = master->Dump(
      {"text:leftScoreView", "text:rightScoreView", "pref:coins", "pref:" + std::string(keys::XP)});
  const json j = joiner->Dump(
      {"text:leftScoreView", "text:rightScoreView", "pref:coins", "pref:" + std::string(keys::XP)});
  EXPECT_EQ(m["text:leftScoreView"], "0");
  EXPECT_EQ(m["text:rightScoreView"], "2");
  EXPECT_EQ(j["text:leftScoreView"], m["text:rightScoreView"]);
  EXPECT_EQ(j["text:rightScoreView"], m["text:leftScoreView"]);
  EXPECT_EQ(j["pref:coins"], kStartCoins - stake + (GetParam().winnerPaid ? 2 * stake : 0))
      << "the winner's coins";
  EXPECT_EQ(m["pref:coins"], kStartCoins - stake) << "the loser's coins";
  EXPECT_EQ(j["pref:" + std::string(keys::XP)], kStartXp + WinXp());
  EXPECT_EQ(m["pref:" + std::string(keys::XP)], kStartXp + LostXp());
  // Each device's cards carry the players' names: its own player's below, the opponent's above.
  EXPECT_EQ(master->Dump({"text:leftAvatar", "text:rightAvatar"}), (json{{"text:leftAvatar", "Ann"}, {"text:rightAvatar", "Bo"}}));
  EXPECT_EQ(joiner->Dump({"text:leftAvatar", "text:rightAvatar"}), (json{{"text:leftAvatar", "Bo"}, {"text:rightAvatar", "Ann"}}));

  const LogBook& ml = pair_.LogOf(master);
  const LogBook& jl = pair_.LogOf(joiner);
  EXPECT_EQ(jl.Count("CarromGameManager: game over, won (2:0)"), 1);
  EXPECT_EQ(ml.Count("CarromGameManager: game over, lost (0:2)"), 1);
  for (const LogBook* l : {&ml, &jl}) {
    EXPECT_EQ(l->Count("CarromGameManager: game over"), 1);
    EXPECT_EQ(l->Count(testing::kTurnBegins), 1)
        << "each turn began once: the master's first, the joiner's after the foul";
    EXPECT_EQ(l->Count("board hash shot"), 5);
  }
  // Each shot judged once, on the shooter's device, and watched once on the other.
  EXPECT_EQ(ml.Count("board hash judged"), 3);
  EXPECT_EQ(jl.Count("board hash judged"), 2);
  EXPECT_EQ(ml.Count("board hash watched"), 2);
  EXPECT_EQ(jl.Count("board hash watched"), 3);

  // The winner leaving after the end changes nothing for the loser: no notice, no second result.
  joiner->process().Kill();
  master->Send(json{{"seconds", 3}});
  const json after = master->Dump({"active:disconnect", "active:gameOverPanel", "pref:coins", "log"});
  EXPECT_EQ(after["active:disconnect"], false);
  EXPECT_EQ(after["active:gameOverPanel"], true);
  EXPECT_EQ(after["pref:coins"], m["pref:coins"]);
  for (const auto& line : after["log"]) EXPECT_EQ(line.get<std::string>().find("game over"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(OnlineWholeMatch, OnlineWholeMatch,
                         ::testing::Values(MatchCase{"RandomMatch", MeetInRandomRoom, true},
                                           MatchCase{"PrivateMatch", MeetInPrivateRoom, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player on turn does not shoot: when the turn clock runs out, his device judges the empty
// turn once and the turn passes to the other, who then plays as usual. The device not on turn
// lets its own clock's end go by.
TEST(OnlineWholeMatchTimeOut, ATurnThatRunsOutPassesOnceToTheOtherPlayer) {
  TwoDevices rooms;
  ASSERT_TRUE(rooms.ready()) << rooms.error();
  OnlineMatchPair pair(rooms);
  ASSERT_TRUE(MeetInRandomRoom(rooms, pair));
  Device* master = pair.master;
  Device* joiner = pair.joiner;
  ASSERT_EQ(pair.WhoseTurn(20), master) << rooms.Tails();
  const auto began = std::chrono::steady_clock::now();

  Device* next = pair.WhoseTurn(TurnSeconds() + 20);
  ASSERT_EQ(next, joiner) << "the turn never passed\n" << rooms.Tails();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_GE(waited, TurnSeconds() - 5) << "the turn passed before its time was up";
  pair.RunBoth(3);  // room for a second pass or a second judgement, were there one
  // The master's striker has gone off to its rest place, the joiner's stands on his baseline.
  const auto parked = OnlineMatchPair::StrikerOf(master), ready = OnlineMatchPair::StrikerOf(joiner);
  ASSERT_TRUE(parked && ready);
  EXPECT_GT(std::fabs((*parked)[1]), OnlineMatchPair::kBaseline + 0.1f)
      << "the master's striker is still in play";
  EXPECT_FLOAT_EQ((*ready)[1], OnlineMatchPair::kBaseline);

  const LogBook& ml = pair.LogOf(master);
  const LogBook& jl = pair.LogOf(joiner);
  EXPECT_EQ(ml.Count("board hash judged"), 1) << "the empty turn is judged once, by the master";
  EXPECT_EQ(jl.Count("board hash judged"), 0);
  EXPECT_EQ(ml.Count("board hash shot") + jl.Count("board hash shot"), 0);
  EXPECT_EQ(ml.Count(testing::kTurnBegins), 1);
  EXPECT_EQ(jl.Count(testing::kTurnBegins), 1);
  for (Device* d : {master, joiner})
    EXPECT_SHOWS(
        pair, d,
        {{"text:leftScoreView", "0"}, {"text:rightScoreView", "0"}, {"active:gameOverPanel", false}});

  // The joiner plays his turn: a black from the top, judged on his device, both boards alike.
  ASSERT_TRUE(pair.AimedShot(joiner, -1.f, PieceAt(0, -1, -1), 0.5f)) << rooms.Tails();
  ASSERT_TRUE(pair.AwaitJudgement(joiner)) << rooms.Tails();
  EXPECT_TRUE(pair.BoardsAgree(joiner));
  EXPECT_SHOWS(pair, joiner, {{"text:leftScoreView", "1"}});
  EXPECT_SHOWS(pair, master, {{"text:rightScoreView", "1"}});
  EXPECT_EQ(ml.Count("board hash judged"), 1);
  EXPECT_EQ(jl.Count("board hash judged"), 1);
}

}  // namespace
}  // namespace kel

namespace kel {
namespace {

// A busy shooting device runs behind: the watcher's board stands still and says so while the
// shooter's striker is still on its way into the pocket. The shooter lets its own copy of the
// shot finish before it ends the shot: the striker still drops, the foul is judged once, and both
// boards end alike.
TEST(OnlineWholeMatchLag, TheShooterFinishesItsOwnShotBeforeItTakesTheWatchersWord) {
  TwoDevices rooms;
  ASSERT_TRUE(rooms.ready()) << rooms.error();
  OnlineMatchPair pair(rooms);
  ASSERT_TRUE(MeetInRandomRoom(rooms, pair));
  Device* master = pair.master;
  Device* joiner = pair.joiner;
  ASSERT_EQ(pair.WhoseTurn(20), master) << rooms.Tails();

  // A slow roll into the bottom-right pocket from the master's baseline. The release reaches the
  // watcher at once; then only the watcher runs, so it sees the whole shot while the master's
  // striker has barely left the baseline.
  const float c = board::kPocketCentre;
  ASSERT_TRUE(pair.AimedShot(master, 1.51f, {c, -c}, 0.6f, 15, 0)) << rooms.Tails();
  // The master is wholly still meanwhile, network included: the stall stays well inside the
  // five seconds after which the room service gives up on a peer that answers nothing.
  for (int slice = 0; slice < 16 && !pair.LogOf(joiner).Has("board hash watched"); ++slice) {
    joiner->Send(json{{"seconds", 0.25}});
    pair.LogOf(joiner).Take(*joiner);
  }
  ASSERT_TRUE(pair.LogOf(joiner).Has("board hash watched")) << "the watcher never saw the shot end\n"
                                                            << rooms.Tails();
  ASSERT_FALSE(pair.LogOf(master).Has("board hash judged"));

  ASSERT_TRUE(pair.AwaitJudgement(master)) << "the shot was never judged\n" << rooms.Tails();
  EXPECT_TRUE(pair.BoardsAgree(master));
  EXPECT_EQ(pair.LogOf(master).Count("Ball stopped inside hole"), 1);
  for (Device* d : {master, joiner})
    EXPECT_EQ(d->Dump({"text:foulDetail"})["text:foulDetail"], rules::kStrikerFoul) << d->name;
  pair.RunBoth(2);
  EXPECT_EQ(pair.LogOf(master).Count("board hash judged"), 1);
}

}  // namespace
}  // namespace kel
