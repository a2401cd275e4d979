// The computer opponent's shot search on small fixed boards: it keeps to what a player can do,
// finds the obvious shot, gives the same shot whatever the number of worker threads, and keeps to
// its budget of simulated shots.
#include "ai/ShotSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mechanics/OfflineStriker.h"
#include "sim/BoardLayout.h"
#include "sim/BoardTunables.h"

namespace {

using namespace kel;
using ai::Side;
namespace kb = kel::board;

// The search's limits are the striker's own.
static_assert(ai::kArmPull == OfflineStriker::kArmPull);
static_assert(ai::kMaxPull == OfflineStriker::kMaxPull);

constexpr int B = 0, W = 1, Q = 2;

// A board of these pieces with both strikers waiting on their baselines' centres.
sim::Snapshot Board(const std::vector<PieceSpot>& pieces) {
  sim::Layout l;
  l.pieces = pieces;
  l.strikers = {{{0, -kb::kBaselineY}, -kb::kBaselineY}, {{0, kb::kBaselineY}, kb::kBaselineY}};
  return sim::BoardSim(l).TakeSnapshot();
}

// White plays from the bottom, black from the top, neither holding the queen.
ai::SearchInput Input(const sim::Snapshot& board, Side side, int winscore = 9) {
  ai::SearchInput in;
  in.board = board;
  in.side = side;
  const bool bottom = side == Side::Bottom;
  in.striker = {bottom ? PieceColors::WHITE : PieceColors::BLACK, 0, false};
  in.other = {bottom ? PieceColors::BLACK : PieceColors::WHITE, 0, false};
  in.winscore = winscore;
  in.strikerTestedFirst = bottom;
  return in;
}

ai::SearchLevel Exact(int budget) { return {budget, 0, 0, 1, false}; }

struct Played {
  std::vector<PocketedPiece> pocketed;
  rules::Verdict verdict;
};

// The shot played on a fresh copy of the board, and the rules' verdict on it.
Played Play(const ai::SearchInput& in, const ai::AiShot& shot) {
  sim::BoardSim board(in.board);
  board.Shoot(ai::ToShot(shot, ai::StrikerOf(in.board, in.side)));
  board.StepUntilRest();
  return {board.pocketed(), rules::JudgeShot(ai::FactsAfter(in, board))};
}

bool Pocketed(const Played& p, int body) {
  return std::any_of(p.pocketed.begin(), p.pocketed.end(), [&](const PocketedPiece& d) { return d.body == body; });
}

// A player's limits, checked on the board itself: the slider's range, the pull between arming and
// the clamp, and the striker on no piece where it stands.
void ExpectPlayable(const sim::Snapshot& snapshot, Side side, const ai::AiShot& s) {
  const sim::BoardSim board(snapshot);
  const float y = side == Side::Bottom ? -kb::kBaselineY : kb::kBaselineY;
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.angle) && std::isfinite(s.pull));
  EXPECT_LE(std::fabs(s.x), kb::kBaselineEndX);
  EXPECT_GT(s.pull, OfflineStriker::kArmPull);
  EXPECT_LE(s.pull, OfflineStriker::kMaxPull);
  const int striker = ai::StrikerOf(snapshot, side);
  ASSERT_GE(striker, 0);
  EXPECT_EQ(board.body(striker).baselineY, y);
  EXPECT_TRUE(board.Overlapping({s.x, y}, board.Radius(striker)).empty()) << "on a piece at x " << s.x;
}

// ---- Limits ----

TEST(ShotSearchLimits, NeverOutsideTheSliderThePullOrOnAPiece) {
  // A row along the bottom baseline leaving three narrow gaps, the straight shots' places taken.
  std::vector<PieceSpot> row;
  for (float x : {-1.5f, -1.2f, -0.9f, -0.35f, -0.1f, 0.15f, 0.7f, 1.0f, 1.25f})
    row.push_back({{x, -kb::kBaselineY}, B});
  row.push_back({{1.6f, 1.6f}, W});
  row.push_back({{-1.6f, 1.9f}, W});
  row.push_back({{0, 0}, Q});
  struct Case {
    const char* name;
    std::vector<PieceSpot> pieces;
  };
  const Case cases[] = {
      {"break", TournamentLayout()},
      {"quick", QuickLayout()},
      // A white on each baseline just where the straight shot into the pocket behind it stands.
      {"piece on the baseline",
       {{{0.6f, -kb::kBaselineY}, W}, {{1.5f, 2.0f}, W}, {{0.6f, kb::kBaselineY}, B}, {{1.5f, -2.0f}, B}, {{0, 0}, Q}}},
      {"crowded baseline", row},
      // Pieces against the cushions and in the corners' mouths.
      {"edges",
       {{{2.4f, 0}, W}, {{-2.4f, 0.5f}, B}, {{2.2f, 2.25f}, W}, {{-2.2f, -2.25f}, B}, {{0, 2.4f}, Q}}},
  };
  for (const Case& c : cases) {
    const sim::Snapshot board = Board(c.pieces);
    for (Side side : {Side::Bottom, Side::Top})
      for (const ai::SearchLevel& level : {ai::EasyLevel(), ai::SearchLevel{48, 0.02f, 0.3f, 3, true}})
        for (std::uint64_t seed : {1u, 2u}) {
          SCOPED_TRACE(testing::Message() << c.name << (side == Side::Bottom ? " bottom" : " top") << " seed "
                                          << seed << " samples " << level.samples);
          const ai::SearchResult r = ai::FindShot(Input(board, side), level, seed);
          ExpectPlayable(board, side, r.aimed);
          ExpectPlayable(board, side, r.shot);
          EXPECT_TRUE(ai::WithinLimits(board, side, r.shot));
        }
  }
}

// ---- The obvious shot ----

TEST(ShotSearchFinds, AnOwnPieceInFrontOfAPocket) {
  struct Case {
    Side side;
    PieceSpot easy;  // the piece to pocket
    int pocket;
  };
  const Case cases[] = {
      {Side::Bottom, {{2.05f, 2.05f}, W}, 3},  // white, from the bottom, into the far right pocket
      {Side::Bottom, {{-2.1f, 1.95f}, W}, 2},
      {Side::Top, {{-2.05f, -2.05f}, B}, 0},  // black, from the top, into the far left pocket
  };
  for (const Case& c : cases) {
    // The player's last piece, the queen already covered, and the other side's pieces about the
    // board, none of them near the line.
    const int o = c.easy.suit == W ? B : W;
    const sim::Snapshot board = Board({c.easy, {{-0.6f, 0.4f}, o}, {{0.5f, -0.5f}, o}, {{0.6f, 0.7f}, o},
                                       {{-0.4f, -0.6f}, o}, {{0.1f, 0.1f}, o}, {{-0.2f, 1.1f}, o}});
    ai::SearchInput in = Input(board, c.side);
    in.queenAcquired = true;
    in.striker.score = 4;
    in.other.score = 2;
    for (ai::SearchLevel level : {Exact(60), ai::HardLevel()}) {
      level.budget = std::min(level.budget, 120);
      SCOPED_TRACE(testing::Message() << "pocket " << c.pocket << " samples " << level.samples);
      const ai::SearchResult r = ai::FindShot(in, level, 3);
      const Played p = Play(in, r.aimed);
      ASSERT_FALSE(p.pocketed.empty());
      EXPECT_EQ(p.pocketed.front().body, 0);
      EXPECT_EQ(p.pocketed.front().pocket, c.pocket);
      EXPECT_FALSE(p.verdict.foul.isFoul);
      EXPECT_EQ(p.verdict.striker.score, 5);
      EXPECT_EQ(p.verdict.other.score, 2) << "a piece of the other side went in too";
      EXPECT_GT(r.score, 0);
    }
  }
}

TEST(ShotSearchFinds, TheQueenWhenOnlySheIsLeftForIt) {
  // White has no piece left on the board; the queen and three blacks are.
  const sim::Snapshot board =
      Board({{{-1.1f, 1.0f}, Q}, {{0.9f, 0.3f}, B}, {{1.7f, 1.9f}, B}, {{-0.3f, -0.9f}, B}});
  ai::SearchInput in = Input(board, Side::Bottom);
  in.striker.score = 6;
  in.other.score = 5;
  const ai::SearchResult r = ai::FindShot(in, Exact(120), 5);
  const Played p = Play(in, r.aimed);
  EXPECT_TRUE(Pocketed(p, 0)) << "pocketed " << p.pocketed.size();
  EXPECT_FALSE(p.verdict.foul.isFoul);
  EXPECT_TRUE(p.verdict.striker.playerPutQueen);
  EXPECT_EQ(p.verdict.other.score, 5) << "a black went in too";
}

// ---- The position left ----

TEST(ShotSearchPosition, CountsThePiecesLeftOnAnOpenLineToAPocket) {
  // A white at (1.6, 1.6) with a black on its line into each of the four pockets.
  const std::vector<PieceSpot> walls = {{{2.0f, 2.0f}, B}, {{0.0f, 1.85f}, B}, {{2.0f, -0.5f}, B}, {{0, 0}, B}};
  std::vector<PieceSpot> shut = walls;
  shut.insert(shut.begin(), {{1.6f, 1.6f}, W});
  std::vector<PieceSpot> oneOpen = shut;
  oneOpen.erase(oneOpen.begin() + 1);  // the far right pocket opens
  struct Case {
    const char* name;
    std::vector<PieceSpot> pieces;
    bool withQueen;
    int open;
  };
  const Case cases[] = {
      {"one clear white", {{{1.6f, 1.6f}, W}, {{-1.0f, 0.4f}, B}}, false, 1},
      {"every line shut", shut, false, 0},
      {"one line open", oneOpen, false, 1},
      {"two clear whites and the queen", {{{1.6f, 1.6f}, W}, {{-1.6f, 1.2f}, W}, {{0.3f, -0.2f}, Q}}, true, 3},
      {"the queen not asked for", {{{1.6f, 1.6f}, W}, {{0.3f, -0.2f}, Q}}, false, 1},
      {"only the other side's", {{{1.6f, 1.6f}, B}, {{-1.6f, 1.2f}, B}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ai::OpenShots(Board(c.pieces), Side::Bottom, PieceColors::WHITE, c.withQueen), c.open);
  }
}

// ---- Determinism and the budget ----

TEST(ShotSearchDeterminism, TheSameShotWithOneAndFourThreads) {
  const sim::Snapshot mid = Board({{{1.3f, 1.4f}, W}, {{-0.8f, 0.9f}, W}, {{0.2f, -0.3f}, W}, {{-1.5f, -1.1f}, B},
                                   {{0.9f, -1.2f}, B}, {{1.9f, 0.3f}, B}, {{0.1f, 0.5f}, Q}});
  for (const sim::Snapshot& board : {Board(TournamentLayout()), mid})
    for (Side side : {Side::Bottom, Side::Top}) {
      const ai::SearchInput in = Input(board, side);
      const ai::SearchLevel level{72, 0.01f, 0.05f, 4, true};
      const ai::SearchResult one = ai::FindShot(in, level, 11, 1);
      const ai::SearchResult four = ai::FindShot(in, level, 11, 4);
      EXPECT_EQ(one.shot, four.shot);
      EXPECT_EQ(one.aimed, four.aimed);
      EXPECT_EQ(one.score, four.score);
      EXPECT_EQ(one.simulations, four.simulations);
      // The execution noise comes from the seed: another seed plays the same aim differently.
      const ai::SearchResult other = ai::FindShot(in, level, 12, 4);
      EXPECT_NE(other.shot, one.shot);
    }
}

TEST(ShotSearchBudget, SimulatesNoMoreShotsThanTheBudget) {
  const sim::Snapshot board = Board(TournamentLayout());
  struct Case {
    int budget, samples;
  };
  for (const Case c : {Case{1, 1}, Case{7, 1}, Case{7, 3}, Case{40, 1}, Case{45, 4}, Case{2, 5}}) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << " samples " << c.samples);
    const ai::SearchResult r = ai::FindShot(Input(board, Side::Bottom), {c.budget, 0.01f, 0.05f, c.samples, true}, 1, 2);
    EXPECT_LE(r.simulations, c.budget);
    // The break offers far more candidates than any of these budgets: the budget is used up to
    // whole candidates' samples.
    const int samples = std::min(c.samples, c.budget);
    EXPECT_EQ(r.simulations, (c.budget / samples) * samples);
    EXPECT_EQ(r.simulations, r.candidates * samples);
  }
}

}  // namespace
