#pragma once
#include <optional>
#include <string>
#include <vector>

#include "rules/Foul.h"
#include "rules/PieceColor.h"

// The carrom rules that judge one finished shot, on plain data. Both match controllers feed them
// the same facts and carry out the returned steps in order, each in its own way (directly on a
// shared device, by messages between two devices).
namespace kel::rules {

using PieceColor = PieceColors::Color;

inline constexpr const char* kStrikerFoul = "You cannot put the Striker";
inline constexpr const char* kOpponentLastFoul =
    "Putting opponent's last puck when\n Red is not recovered is Foul";
inline constexpr const char* kOpponentLastMessage =
    "Plotting opponent's last puck when\n Red is not recovered is Foul";
inline constexpr const char* kOwnLastFoul = "First Put Red Puck";
inline constexpr const char* kOwnLastMessage = "First Put Queen(Red) Puck";
inline constexpr const char* kRedRecovered = "Red recovered";
inline constexpr const char* kRedNotRecovered = "Red not recovered";

// The pass delay of every path that does not take the caller's own.
inline constexpr float kPassDelay = 2;

struct PlayerState {
  PieceColor color = PieceColors::WHITE;
  int score = 0;
  bool playerPutQueen = false;  // pocketed the queen, not yet covered
  bool operator==(const PlayerState&) const = default;
};

// Pieces with a live record on the board, those pocketed in this shot included.
struct BoardCounts {
  int black = 0, white = 0, red = 0;
  int Of(PieceColor c) const {
    return c == PieceColors::BLACK ? black : c == PieceColors::WHITE ? white : c == PieceColors::RED ? red : 0;
  }
  void Add(PieceColor c, int n = 1) {
    if (c == PieceColors::BLACK)
      black += n;
    else if (c == PieceColors::WHITE)
      white += n;
    else if (c == PieceColors::RED)
      red += n;
  }
};

struct ShotInput {
  std::vector<PieceColor> shot;  // the shot record's colours, in pocketing order
  BoardCounts onBoard;
  PlayerState striker;  // S, the player on turn
  PlayerState other;    // O
  bool queenAcquired = false;
  int winscore = 0;
  bool strikerTestedFirst = true;  // the end-of-match test looks at S before O
  float passDelay = kPassDelay;    // a clean shot that pockets nothing (and a time-out)
};

enum class Step {
  ShowFoul,       // the foul banner with `foulDetail`
  RespawnQueen,   // S no longer holds the queen: a new one glides from S's handle to the centre
  ReturnPiece,    // shot[index] glides back to the centre
  CreditStriker,  // S's score becomes `score` (announced), shot[index] leaves the board
  CreditOther,    // O's score becomes `score` (announced), shot[index] leaves the board
  PocketQueen,    // S holds the queen; shot[index] (the queen) leaves the board
  Penalty,        // a new piece of S's colour glides from S's handle to the centre; S's score becomes `score`
  CentreHandle,   // S's slider handle back to the middle
  CoverQueen,     // S's hold on the queen ends: covered
  ContinueTurn,   // S shoots again
  QueenAcquired,  // the cover is recorded for S
  PassTurn,       // the turn passes after `delay` seconds
  ClearShot,      // the shot record is emptied
  GameOver,       // the match is over; `strikerWins` names the winner
};

struct Action {
  Step step;
  int index = -1;
  int score = 0;
  float delay = 0;
  bool strikerWins = false;
  bool operator==(const Action&) const = default;
};

struct Verdict {
  Foul foul;
  std::string foulDetail;  // what the foul-detail label shows after this shot (empty: no foul)
  std::vector<Action> actions;
  PlayerState striker, other;  // after the shot
  bool queenAcquired = false;
  std::optional<bool> strikerWins;  // set when the match is over
};

// The foul test alone; `foulDetail` (when given) receives the label's text.
Foul IsFoul(const ShotInput& in, std::string* foulDetail = nullptr);

// The end-of-match test: 0 when the first-tested score has reached `winscore`, else 1 when the
// second has, else nothing.
std::optional<int> Winner(int firstScore, int secondScore, int winscore);

// Judges the shot: the foul, the credits, the queen, the turn and the end of the match.
Verdict JudgeShot(const ShotInput& in);

}  // namespace kel::rules
