#pragma once
#include <cstdint>
#include <vector>

#include "rules/ShotRules.h"
#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"

// The computer opponent's shot search: candidate shots from the board's geometry, each played on a
// copy of the board with the same physics and judged with the same rules the matches use. Plain
// data and the board simulation only, so it runs the same in a scene, a test or a benchmark.
namespace kel::ai {

using Vec2 = sim::Vec2;

// What a player can do with the striker: the slider's range on the baseline, and the pull between
// the length that arms the aim and the clamp (the striker's aim uses the same numbers).
inline constexpr float kSlideEndX = board::kBaselineEndX;
inline constexpr float kArmPull = 0.4f;
inline constexpr float kMaxPull = 1.5f;
// The weakest pull the search plays: a little past the arming length, so that a release shoots.
inline constexpr float kMinPull = kArmPull + 0.02f;

enum class Side : std::uint8_t { Bottom, Top };

struct SearchInput {
  sim::Snapshot board;  // at rest, before the shot
  Side side = Side::Bottom;
  rules::PlayerState striker;  // the player on turn: colour, score, queen held
  rules::PlayerState other;
  bool queenAcquired = false;
  int winscore = 0;
  bool strikerTestedFirst = true;  // as the match feeds the rules (the bottom player is tested first)
};

struct SearchLevel {
  int budget = 200;          // simulated shots, in all
  float aimNoise = 0;        // radians: spread of the direction as the shot is played
  float powerNoise = 0;      // fraction of the pull: spread of the power
  int samples = 1;           // noisy plays scored per candidate (1: the shot as aimed)
  bool playNoise = true;     // the returned shot is perturbed by the noise, as a player misses
  // Worth of each open shot (up to three) that a turn-keeping shot leaves for the next one: the
  // top level looks at the position it leaves.
  float positionWeight = 0;
};

// The three levels the game offers.
SearchLevel EasyLevel();
SearchLevel MediumLevel();
SearchLevel HardLevel();

// A shot as a player makes it: the striker's x on its baseline, the direction it goes (radians,
// 0 along +x) and the pull (world units, between kArmPull and kMaxPull).
struct AiShot {
  float x = 0;
  float angle = 0;
  float pull = kMinPull;
  bool operator==(const AiShot&) const = default;
};

struct SearchResult {
  AiShot shot;    // to play: the aim with the level's execution noise
  AiShot aimed;   // the chosen aim
  float score = 0;
  int candidates = 0;   // candidates scored
  int simulations = 0;  // shots simulated
};

// The striker of that side on the board (the one whose baseline lies on it), or -1.
int StrikerOf(const sim::Snapshot& board, Side side);
// The board's shot for that aim.
sim::Shot ToShot(const AiShot& s, int striker);
// Within the slider's range and the pull's, and the striker placed there on no piece.
bool WithinLimits(const sim::Snapshot& board, Side side, const AiShot& s);
// How many of that colour's pieces (and the queen's, when `withQueen`) lie on an open straight
// line from a free place on that side's baseline into a pocket.
int OpenShots(const sim::Snapshot& board, Side side, PieceColors::Color own, bool withQueen);
// The rules' facts for the shot just simulated on `after` (started from `input`).
rules::ShotInput FactsAfter(const SearchInput& input, const sim::BoardSim& after);

// Finds the shot. The result depends only on the input, the level and the seed: `threads` worker
// threads (each with its own board) share the simulations, and their number changes nothing.
SearchResult FindShot(const SearchInput& input, const SearchLevel& level, std::uint64_t seed, int threads = 1);

}  // namespace kel::ai
