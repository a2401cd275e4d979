/*
 * Checks how a shot is judged, mostly through a table of shots with the full verdict expected for
 * each. A row starts from a default board made by Facts, With changes what differs, and one
 * parameterised test feeds the row to JudgeShot and compares foul, actions, scores, queen state
 * and winner. Actions are compared in order, so two swapped steps fail even when the scores agree.
 * Two smaller tests call IsFoul and Winner directly, for the foul record's contents and for the
 * order in which the players are tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/ShotRules.h"

using namespace kel::rules;
using kel::Foul;
using kel::PieceColors;

namespace {

constexpr PieceColor W = PieceColors::WHITE;
constexpr PieceColor B = PieceColors::BLACK;
constexpr PieceColor R = PieceColors::RED;
// In the shot lists S is the striker piece going in. In the row names S is the player who shot and
// O his opponent.
constexpr PieceColor S = PieceColors::STRIKER_COLOR;

// The index is a position in the shot, and -1 means the step concerns no single piece: in {W, S,
// R, B} the queen is 2. The score is the player's new total, not the gain, so a credit that takes
// 8 to 9 is written as 9.
Action A(Step s, int index = -1, int score = 0, float delay = 0) { return {s, index, score, delay, false}; }
// In the table this is always the last action, and the rows that have it have no ClearShot.
Action Over(bool strikerWins) { return {Step::GameOver, -1, 0, 0, strikerWins}; }

// A full board by default: S plays white, O black, nine of each and the queen, win score 9.
ShotInput Facts(std::vector<PieceColor> shot, int white = 9, int black = 9, int red = 1) {
  ShotInput in;
  in.shot = std::move(shot);
  // The counts are those from before the shot, with the pocketed pieces still included: {B} with
  // black = 1 means the last black piece has just gone in.
  in.onBoard.white = white;
  in.onBoard.black = black;
  in.onBoard.red = red;
  in.striker = {W, 0, false};
  in.other = {B, 0, false};
  // The fields not set here keep ShotInput's own defaults. The rows count on that, for example on
  // the delay of 2 that a passed turn gets when a row does not set passDelay.
  in.winscore = 9;
  return in;
}

// Rows are filled by position, so adding or moving a field here means changing every row. The
// first two fields describe the input and the rest what the verdict must hold.
struct Case {
  const char* name;
  ShotInput in;
  bool foul;
  std::string detail;
  std::vector<Action> actions;
  // Totals after the shot, penalties included.
  int strikerScore, otherScore;
  // True only while the queen is pocketed but not yet covered. Covering her clears this and sets
  // queenAcquired, and returning her clears this alone.
  bool strikerHoldsQueen;
  bool queenAcquired;
  // Empty while the match goes on, true if the player who shot won, false if the opponent did.
  std::optional<bool> strikerWins;
};

// Takes its input by value and returns the edited copy, so a row can be written as one expression
// and Facts needs no parameter for rare settings.
ShotInput With(ShotInput in, const std::function<void(ShotInput&)>& edit) {
  edit(in);
  return in;
}

// Used only in failure messages. Steps appear as their enum numbers and delays with six decimals,
// so a pass after 2 s ends in "-1,0,2.000000,-)". The last mark is S only when strikerWins is set,
// so a game over won by the opponent shows a dash like other steps.
std::string Describe(const std::vector<Action>& actions) {
  std::string out;
  for (const Action& a : actions)
    out += std::to_string(static_cast<int>(a.step)) + "(" + std::to_string(a.index) + "," +
           std::to_string(a.score) + "," + std::to_string(a.delay) + "," + (a.strikerWins ? "S" : "-") + ") ";
  return out;
}

const std::vector<Case>& Cases() {
  // Built on the first call, so the suite can ask for the size without depending on the order in
  // which globals are initialised.
  static const std::vector<Case> cases = {
      {"nothing pocketed passes after the caller's delay",
       Facts({}),
       false,
       "",
       {A(Step::PassTurn, -1, 0, 2), A(Step::ClearShot)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"time-out with nothing pending passes at once",
       With(Facts({}), [](ShotInput& i) { i.passDelay = 0; }),
       false,
       "",
       {A(Step::PassTurn, -1, 0, 0), A(Step::ClearShot)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"nothing pocketed while holding the queen returns it and waits 2 s",
       With(Facts({}, 9, 9, 0),
            [](ShotInput& i) {
              i.striker.playerPutQueen = true;
              // The delay asked for is zero, yet the expected pass waits 2: returning the queen
              // imposes its own wait. The time-out row above, with no queen held, passes at once.
              i.passDelay = 0;
            }),
       false,
       "",
       {A(Step::RespawnQueen), A(Step::PassTurn, -1, 0, 2), A(Step::ClearShot)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"striker alone at score 0: foul without a penalty",
       Facts({S}),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::ClearShot), A(Step::PassTurn, -1, 0, 2)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"striker with an own piece: the piece returns and one is taken back",
       With(Facts({S, W}), [](ShotInput& i) { i.striker.score = 3; }),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::ReturnPiece, 1), A(Step::Penalty, -1, 2), A(Step::ClearShot),
        A(Step::PassTurn, -1, 0, 2)},
       2,
       0,
       false,
       false,
       std::nullopt},
      {"striker with the queen and an opponent piece: queen back, opponent credited",
       Facts({W, S, R, B}),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::ReturnPiece, 0), A(Step::ReturnPiece, 2), A(Step::CreditOther, 3, 1),
        A(Step::ClearShot), A(Step::PassTurn, -1, 0, 2)},
       0,
       1,
       false,
       false,
       std::nullopt},
      {"striker with the opponent's last piece while the queen is on the board: it returns",
       Facts({S, B}, 9, 1, 1),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::ReturnPiece, 1), A(Step::ClearShot), A(Step::PassTurn, -1, 0, 2)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"foul while holding the queen: the returned queen keeps the opponent's last piece on the board",
       With(Facts({S, B}, 9, 1, 0), [](ShotInput& i) { i.striker.playerPutQueen = true; }),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::RespawnQueen), A(Step::ReturnPiece, 1), A(Step::ClearShot),
        A(Step::PassTurn, -1, 0, 2)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"foul crediting the opponent's last piece after the cover ends the match for the opponent",
       With(Facts({S, B}, 9, 1, 0),
            [](ShotInput& i) {
              // With the queen already covered, the opponent's last piece no longer has to go
              // back. He is credited 8 + 1 = 9, which is the win score, and the match ends
              // although the shot was a foul.
              i.queenAcquired = true;
              i.other.score = 8;
              // One point, so that the penalty shows as 1 to 0. At 0 the foul rows expect no
              // Penalty step at all.
              i.striker.score = 1;
            }),
       true,
       kStrikerFoul,
       {A(Step::ShowFoul), A(Step::CreditOther, 1, 9), A(Step::Penalty, -1, 0), Over(false)},
       0,
       9,
       false,
       true,
       false},
      {"opponent's last piece before the cover is a foul and goes back",
       With(Facts({B}, 9, 1, 1), [](ShotInput& i) { i.striker.score = 2; }),
       true,
       kOpponentLastFoul,
       {A(Step::ShowFoul), A(Step::ReturnPiece, 0), A(Step::Penalty, -1, 1), A(Step::ClearShot),
        A(Step::PassTurn, -1, 0, 2)},
       1,
       0,
       false,
       false,
       std::nullopt},
      {"opponent's last piece after the cover is credited and can end the match",
       With(Facts({B}, 9, 1, 0),
            [](ShotInput& i) {
              // The same piece that is a foul in the row before is legal here because the queen is
              // covered. The credit makes 8 + 1 = 9, and the turn still passes before the game
              // over, unlike in the foul that ends the match.
              i.queenAcquired = true;
              i.other.score = 8;
            }),
       false,
       "",
       {A(Step::CreditOther, 0, 9), A(Step::CentreHandle), A(Step::PassTurn, -1, 0, 2), Over(false)},
       0,
       9,
       false,
       true,
       false},
      {"own last piece with the queen on the board: foul, the piece goes back",
       Facts({W}, 1, 5, 1),
       true,
       kOwnLastFoul,
       {A(Step::ShowFoul), A(Step::ReturnPiece, 0), A(Step::ClearShot), A(Step::PassTurn, -1, 0, 2)},
       0,
       0,
       false,
       false,
       std::nullopt},
      {"own last piece together with the queen covers at once and wins",
       With(Facts({W, R}, 1, 5, 1), [](ShotInput& i) { i.striker.score = 8; }),
       false,
       "",
       {A(Step::CreditStriker, 0, 9), A(Step::PocketQueen, 1), A(Step::CentreHandle), A(Step::CoverQueen),
        A(Step::ContinueTurn), A(Step::QueenAcquired), Over(true)},
       9,
       0,
       false,
       true,
       true},
      {"holding the queen, the own last piece covers it and wins",
       With(Facts({W}, 1, 5, 0),
            [](ShotInput& i) {
              i.striker.score = 8;
              // Holding the queen is what makes the last own piece legal: it covers her in the
              // same shot. The score goes from 8 to 9, so QueenAcquired is followed at once by the
              // win.
              i.striker.playerPutQueen = true;
            }),
       false,
       "",
       {A(Step::CreditStriker, 0, 9), A(Step::CentreHandle), A(Step::CoverQueen), A(Step::ContinueTurn),
        A(Step::QueenAcquired), Over(true)},
       9,
       0,
       false,
       true,
       true},
      {"two last opponent pieces at once are not a foul",
       With(Facts({B, B}, 9, 2, 1), [](ShotInput& i) { i.other.score = 7; }),
       false,
       "",
       {A(Step::CreditOther, 0, 8), A(Step::CreditOther, 1, 9), A(Step::CentreHandle),
        A(Step::PassTurn, -1, 0, 2), Over(false)},
       0,
       9,
       false,
       false,
       false},
      {"the queen alone: S shoots again to cover it",
       Facts({R}),
       false,
       "",
       {A(Step::PocketQueen, 0), A(Step::CentreHandle), A(Step::ContinueTurn), A(Step::ClearShot)},
       0,
       0,
       true,
       false,
       std::nullopt},
      {"holding the queen, an own piece covers it",
       With(Facts({W}, 9, 9, 0), [](ShotInput& i) { i.striker.playerPutQueen = true; }),
       false,
       "",
       {A(Step::CreditStriker, 0, 1), A(Step::CentreHandle), A(Step::CoverQueen), A(Step::ContinueTurn),
        A(Step::QueenAcquired), A(Step::ClearShot)},
       1,
       0,
       false,
       true,
       std::nullopt},
      {"an own piece then the queen in one shot covers at once",
       Facts({W, R}),
       false,
       "",
       {A(Step::CreditStriker, 0, 1), A(Step::PocketQueen, 1), A(Step::CentreHandle), A(Step::CoverQueen),
        A(Step::ContinueTurn), A(Step::QueenAcquired), A(Step::ClearShot)},
       1,
       0,
       false,
       true,
       std::nullopt},
      {"holding the queen, only opponent pieces: queen back, turn passes",
       With(Facts({B}, 9, 9, 0), [](ShotInput& i) { i.striker.playerPutQueen = true; }),
       false,
       "",
       {A(Step::CreditOther, 0, 1), A(Step::CentreHandle), A(Step::RespawnQueen), A(Step::PassTurn, -1, 0, 2),
        A(Step::ClearShot)},
       0,
       1,
       false,
       false,
       std::nullopt},
      {"an opponent and an own piece: both credited, S shoots again",
       Facts({B, W}),
       false,
       "",
       {A(Step::CreditOther, 0, 1), A(Step::CreditStriker, 1, 1), A(Step::CentreHandle),
        A(Step::ContinueTurn), A(Step::ClearShot)},
       1,
       1,
       false,
       false,
       std::nullopt},
      {"the black player's own piece is his",
       With(Facts({B}),
            [](ShotInput& i) {
              // The colours are swapped to show that an own piece is decided by the player's
              // colour and not by white being first. Black goes from 4 to 5, and the opponent's 2
              // stays.
              i.striker = {B, 4, false};
              i.other = {W, 2, false};
            }),
       false,
       "",
       {A(Step::CreditStriker, 0, 5), A(Step::CentreHandle), A(Step::ContinueTurn), A(Step::ClearShot)},
       5,
       2,
       false,
       false,
       std::nullopt},
      {"both reach the win score in one shot: the first tested (S) wins",
       With(Facts({W, B}, 1, 1, 0),
            [](ShotInput& i) {
              // Both pocketed pieces are the last of their colour, so without the covered queen
              // this would be a foul. With it, both players go from 8 to 9 in one shot.
              i.queenAcquired = true;
              i.striker.score = 8;
              i.other.score = 8;
            }),
       false,
       "",
       {A(Step::CreditStriker, 0, 9), A(Step::CreditOther, 1, 9), A(Step::CentreHandle),
        A(Step::ContinueTurn), Over(true)},
       9,
       9,
       false,
       true,
       true},
      {"both reach the win score in one shot: the first tested (O) wins",
       With(Facts({W, B}, 1, 1, 0),
            [](ShotInput& i) {
              i.queenAcquired = true;
              i.striker.score = 8;
              i.other.score = 8;
              // This is the one change from the row before. Credits, scores and continued turn are
              // identical, and only the winner flips.
              i.strikerTestedFirst = false;
            }),
       false,
       "",
       {A(Step::CreditStriker, 0, 9), A(Step::CreditOther, 1, 9), A(Step::CentreHandle),
        A(Step::ContinueTurn), Over(false)},
       9,
       9,
       false,
       true,
       false},
  };
  return cases;
}

// The parameter is an index into the table, so a test's name ends in a row number. The trace in
// the body adds the row's text.
class ShotRulesTable : public ::testing::TestWithParam<size_t> {};

TEST_P(ShotRulesTable, JudgesEveryPath) {
  const Case& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const Verdict v = JudgeShot(c.in);
  EXPECT_EQ(v.foul.isFoul, c.foul);
  EXPECT_EQ(v.foulDetail, c.detail);
  // Delays are floats compared exactly, which works because the table uses only 0 and 2.
  EXPECT_EQ(v.actions, c.actions) << "got " << Describe(v.actions) << "\nwant " << Describe(c.actions);
  EXPECT_EQ(v.striker.score, c.strikerScore);
  EXPECT_EQ(v.other.score, c.otherScore);
  EXPECT_EQ(v.striker.playerPutQueen, c.strikerHoldsQueen);
  EXPECT_EQ(v.queenAcquired, c.queenAcquired);
  // An empty optional differs from false, so a match still running cannot pass for one the
  // opponent won.
  EXPECT_EQ(v.strikerWins, c.strikerWins);
}

// Range leaves out its upper end, so the size covers each row once and new rows join without a
// change here.
INSTANTIATE_TEST_SUITE_P(AllPaths, ShotRulesTable, ::testing::Range<size_t>(0, Cases().size()));

// The foul record itself: the counts, and the reason that nothing shows.
TEST(ShotRulesFoul, RecordCarriesCountsAndReason) {
  struct Row {
    ShotInput in;
    Foul want;
    const char* detail;
  };
  // The counts are copied into the record as they stood before the shot, foul or not: {S, W} with
  // 4 and 6 still reports 4 and 6. The message and the detail are separate texts, and a legal shot
  // leaves both empty.
  const std::vector<Row> rows = {
      {Facts({S, W}, 4, 6, 1), Foul(4, 6, true, "Foul"), kStrikerFoul},
      {Facts({B}, 3, 1, 1), Foul(3, 1, true, kOpponentLastMessage), kOpponentLastFoul},
      {Facts({W}, 1, 3, 1), Foul(1, 3, true, kOwnLastMessage), kOwnLastFoul},
      {Facts({W, B}, 5, 5, 1), Foul(5, 5, false, ""), ""},
      // Only one of the last-piece rules can fire; the opponent's is tested first.
      {Facts({W, B}, 1, 1, 1), Foul(1, 1, true, kOpponentLastMessage), kOpponentLastFoul},
  };
  for (const Row& r : rows) {
    // Starting from a non-empty text shows that a legal shot clears the detail instead of leaving
    // the old one.
    std::string detail = "stale";
    const Foul f = IsFoul(r.in, &detail);
    EXPECT_EQ(f.playerCoinsCount, r.want.playerCoinsCount);
    EXPECT_EQ(f.opponentCoinsCount, r.want.opponentCoinsCount);
    EXPECT_EQ(f.isFoul, r.want.isFoul);
    EXPECT_EQ(f.message, r.want.message);
    EXPECT_EQ(detail, r.detail);
  }
}

// The result is a position, 0 for the first score passed and 1 for the second, so the caller has
// to map it back to a player. Reaching the limit is enough and passing it counts too: 10 against 9
// wins. When both reach it the first one wins, and with 8 and 8 nobody does.
TEST(ShotRulesWinner, TestsFirstThenSecond) {
  EXPECT_EQ(Winner(9, 9, 9), 0);
  EXPECT_EQ(Winner(8, 9, 9), 1);
  EXPECT_EQ(Winner(10, 0, 9), 0);
  EXPECT_EQ(Winner(8, 8, 9), std::nullopt);
}

}  // namespace
