/*
 * Turns the facts of one finished shot into updated player states and an ordered list of steps for
 * the caller to carry out. JudgeShot copies the input into a Judge, lets IsFoul decide on the
 * untouched input, and then follows one of three paths: foul, empty shot or clean shot. Scores and
 * the queen flag change while the steps are recorded, so a step's score is the running value at
 * that moment. The foul and clean paths can move scores, so both end by asking Winner.
 */
#include "rules/ShotRules.h"

#include <algorithm>

namespace kel::rules {

namespace {

int CountIn(const std::vector<PieceColor>& shot, PieceColor c) {
  return static_cast<int>(std::count(shot.begin(), shot.end(), c));
}

struct Judge {
  const ShotInput& in;
  Verdict v;
  BoardCounts board;

  explicit Judge(const ShotInput& input) : in(input), board(input.onBoard) {
    v.striker = in.striker;
    v.other = in.other;
    v.queenAcquired = in.queenAcquired;
  }

  void Do(Step s, int index = -1, int score = 0, float delay = 0) {
    v.actions.push_back({s, index, score, delay});
  }

  bool QueenPresent() const { return board.red > 0; }

  void Respawn() {
    v.striker.playerPutQueen = false;
    board.Add(PieceColors::RED);
    Do(Step::RespawnQueen);
  }

  // True (and the GameOver step recorded) when a player has reached the win score.
  bool EndOfMatch() {
    // Winner answers in test order, not in terms of S and O, so the result is mapped back below.
    // With strikerTestedFirst false and O at the win score, w is 0, (0 == 0) == false gives false,
    // and O wins. If both have reached it, the one tested first wins.
    const PlayerState& first = in.strikerTestedFirst ? v.striker : v.other;
    const PlayerState& second = in.strikerTestedFirst ? v.other : v.striker;
    std::optional<int> w = Winner(first.score, second.score, in.winscore);
    if (!w) return false;
    const bool strikerWins = (*w == 0) == in.strikerTestedFirst;
    v.strikerWins = strikerWins;
    Action a{Step::GameOver};
    a.strikerWins = strikerWins;
    v.actions.push_back(a);
    return true;
  }

  void FoulShot() {
    Do(Step::ShowFoul);
    // Must come before the loop: the respawned queen raises board.red, which makes QueenPresent
    // true when O's last piece is looked at.
    if (v.striker.playerPutQueen) Respawn();
    for (int i = 0; i < static_cast<int>(in.shot.size()); ++i) {
      const PieceColor c = in.shot[static_cast<size_t>(i)];
      if (c == PieceColors::STRIKER_COLOR) continue;
      // Returned pieces leave the counts alone, because onBoard still includes what this shot
      // pocketed. Only a credited piece is subtracted.
      if (c == PieceColors::RED || c == v.striker.color) {
        Do(Step::ReturnPiece, i);
      } else if (v.foul.opponentCoinsCount == 1 && QueenPresent()) {
        // O's last piece stays on the board while the queen is still to be taken.
        Do(Step::ReturnPiece, i);
      } else {
        ++v.other.score;
        board.Add(c, -1);
        Do(Step::CreditOther, i, v.other.score);
      }
    }
    if (v.striker.score > 0) {
      --v.striker.score;
      board.Add(v.striker.color);
      Do(Step::Penalty, -1, v.striker.score);
    }
    if (EndOfMatch()) return;
    Do(Step::ClearShot);
    Do(Step::PassTurn, -1, 0, kPassDelay);
  }

  void EmptyShot() {
    if (v.striker.playerPutQueen) {
      Respawn();
      Do(Step::PassTurn, -1, 0, kPassDelay);
    } else {
      Do(Step::PassTurn, -1, 0, in.passDelay);
    }
    Do(Step::ClearShot);
  }

  void CleanShot() {
    bool ownScored = false, queenPocketed = false;
    for (int i = 0; i < static_cast<int>(in.shot.size()); ++i) {
      const PieceColor c = in.shot[static_cast<size_t>(i)];
      board.Add(c, -1);
      if (c == v.striker.color) {
        ++v.striker.score;
        Do(Step::CreditStriker, i, v.striker.score);
        ownScored = true;
      } else if (c == PieceColors::RED) {
        v.striker.playerPutQueen = true;
        Do(Step::PocketQueen, i);
        queenPocketed = true;
      } else {
        ++v.other.score;
        Do(Step::CreditOther, i, v.other.score);
      }
    }
    Do(Step::CentreHandle);
    // Tested after the whole shot is counted, so a piece of S's own covers the queen whether it
    // fell before or after her, or in a later shot while the flag is still set.
    if (ownScored && v.striker.playerPutQueen) {
      v.striker.playerPutQueen = false;
      Do(Step::CoverQueen);
      Do(Step::ContinueTurn);
      v.queenAcquired = true;
      Do(Step::QueenAcquired);
    } else if (ownScored || queenPocketed) {
      Do(Step::ContinueTurn);
    } else {
      if (v.striker.playerPutQueen) Respawn();
      Do(Step::PassTurn, -1, 0, kPassDelay);
    }
    // The turn step is already in the list here, so a winning shot yields ContinueTurn or PassTurn
    // followed by GameOver, without ClearShot.
    if (!EndOfMatch()) Do(Step::ClearShot);
  }
};

}  // namespace

Foul IsFoul(const ShotInput& in, std::string* foulDetail) {
  const int playerCoins = in.onBoard.Of(in.striker.color);
  const int opponentCoins = in.onBoard.Of(in.other.color);
  auto detail = [&](const char* text) {
    if (foulDetail) *foulDetail = text;
  };
  detail("");
  if (CountIn(in.shot, PieceColors::STRIKER_COLOR) > 0) {
    detail(kStrikerFoul);
    return Foul(playerCoins, opponentCoins, true, "Foul");
  }
  // Only the last piece of a colour can make a foul, and only when it goes in alone.
  if (opponentCoins != 1 && playerCoins != 1) return Foul(playerCoins, opponentCoins, false, "");
  // The board counts include this shot's pieces, so a count of 1 with one piece in the shot means
  // that colour has just run out.
  const int own = CountIn(in.shot, in.striker.color);
  const int theirs = CountIn(in.shot, in.other.color);
  if (!in.queenAcquired && opponentCoins == 1 && theirs == 1) {
    detail(kOpponentLastFoul);
    return Foul(playerCoins, opponentCoins, true, kOpponentLastMessage);
  }
  const bool queenPresent = in.onBoard.red > 0;
  const bool queenInShot = CountIn(in.shot, PieceColors::RED) > 0;
  // Pocketing the queen in the same shot lifts this foul, in whatever order the two pieces fell.
  if (queenPresent && !queenInShot && playerCoins == 1 && own == 1) {
    detail(kOwnLastFoul);
    return Foul(1, opponentCoins, true, kOwnLastMessage);
  }
  return Foul(playerCoins, opponentCoins, false, "");
}

std::optional<int> Winner(int firstScore, int secondScore, int winscore) {
  if (firstScore >= winscore) return 0;
  if (secondScore >= winscore) return 1;
  return std::nullopt;
}

Verdict JudgeShot(const ShotInput& in) {
  Judge j(in);
  j.v.foul = IsFoul(in, &j.v.foulDetail);
  if (j.v.foul.isFoul)
    j.FoulShot();
  else if (in.shot.empty())
    j.EmptyShot();
  else
    j.CleanShot();
  return j.v;
}

}  // namespace kel::rules
