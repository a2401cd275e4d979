// The board simulation on its own: pockets, determinism, the board's feel, glides, frozen and
// removed bodies, and the queries, on small boards built through its public calls.
#include "sim/BoardSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/BoardTunables.h"

namespace {

using namespace kel::sim;
namespace kb = kel::board;
using kel::PieceColors;
using kel::PocketedPiece;

constexpr float kFullPower = kb::kShootingPower * 1.5f;                      // the pull is clamped at 1.5
const int kBreakStriker = static_cast<int>(kel::TournamentLayout().size());  // bottom striker's id

// Full power from the bottom baseline at x, aimed at the board's centre.
Shot BreakShot(float x = 0.23f) {
  return {kBreakStriker, x, Vec2{-x, kb::kBaselineY}.Normalized() * kFullPower};
}

// Where a body's centre comes nearest to c on the segment from a to b.
float NearestOnSegment(Vec2 a, Vec2 b, Vec2 c) {
  const Vec2 d = b - a;
  const float t = std::clamp(Vec2::Dot(c - a, d) / Vec2::Dot(d, d), 0.f, 1.f);
  return Vec2::Distance(a + d * t, c);
}

bool InsideFrame(const BoardSim& board) {
  for (int id = 0; id < board.bodyCount(); ++id) {
    const BodyState& b = board.body(id);
    if (b.present && b.inPlay && (std::fabs(b.pos.x) > kb::kHalfWidth || std::fabs(b.pos.y) > kb::kHalfWidth))
      return false;
  }
  return true;
}

// ---- Pockets ----

TEST(BoardSimPockets, APiecePushedSlowlyDropsIntoTheNearestPocketOrStopsShort) {
  struct Case {
    int pocket;
    Color color;
    float speed;  // from nine tenths of the way to the pocket: 0.19 short of its reach
    bool drops;
  };
  const Case cases[] = {{0, PieceColors::BLACK, 1.6f, true},  {1, PieceColors::WHITE, 1.6f, true},
                        {2, PieceColors::RED, 1.6f, true},    {3, PieceColors::WHITE, 1.6f, true},
                        {3, PieceColors::BLACK, 1.0f, false}, {0, PieceColors::RED, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pocket " << c.pocket << " speed " << c.speed);
    BoardSim board;
    board.AddPiece(PieceColors::BLACK, {0, 0});  // a bystander, so the id is not 0
    const Vec2 hole = PocketCentre(c.pocket);
    const int id = board.AddPiece(c.color, hole * 0.9f);
    board.SetVelocity(id, hole.Normalized() * c.speed);
    int dropStep = 0;
    for (int i = 0; i < 100; ++i) {
      board.Step();
      if (!board.caughtLastStep().empty()) {
        ASSERT_EQ(dropStep, 0) << "caught twice";
        dropStep = board.stepCount();
        ASSERT_EQ(board.caughtLastStep().size(), 1u);
        EXPECT_EQ(board.caughtLastStep()[0], (PocketedPiece{id, c.color, c.pocket, dropStep}));
        EXPECT_EQ(board.Drawn(id, 0).pos, hole) << "the drop is a jump, not a slide";
      }
    }
    const BodyState& b = board.body(id);
    if (c.drops) {
      ASSERT_EQ(board.pocketed().size(), 1u);
      EXPECT_EQ(board.pocketed()[0], (PocketedPiece{id, c.color, c.pocket, dropStep}));
      EXPECT_FALSE(b.inPlay);
      EXPECT_FALSE(b.solid);
      EXPECT_EQ(b.pos, hole);
      EXPECT_EQ(b.vel, Vec2{});
    } else {
      EXPECT_TRUE(board.pocketed().empty());
      EXPECT_TRUE(b.inPlay && b.solid);
      EXPECT_GT(Vec2::Distance(b.pos, hole), kb::kPocketSensorRadius + kb::kPieceRadius);
    }
    EXPECT_TRUE(board.AtRest());
  }
}

TEST(BoardSimPockets, TheStrikerDropsOnceSolidAndIsReportedInTheStrikerColour) {
  // Shot into the bottom-left pocket from its baseline.
  BoardSim board;
  const int striker = board.AddStriker({0, -kb::kBaselineY}, -kb::kBaselineY);
  const float x = -1.2f;
  board.Shoot({striker, x, (PocketCentre(0) - Vec2{x, -kb::kBaselineY}).Normalized() * 6.f});
  board.StepUntilRest(300);
  ASSERT_EQ(board.pocketed().size(), 1u);
  EXPECT_EQ(board.pocketed()[0].body, striker);
  EXPECT_EQ(board.pocketed()[0].color, PieceColors::STRIKER_COLOR);
  EXPECT_EQ(board.pocketed()[0].pocket, 0);
  EXPECT_FALSE(board.body(striker).solid);

  // Lying right across a pocket in its placing state, it is never caught, until it turns solid.
  BoardSim placing;
  const int s = placing.AddStriker(PocketCentre(1), -kb::kBaselineY);
  for (int i = 0; i < 50; ++i) placing.Step();
  EXPECT_TRUE(placing.pocketed().empty());
  EXPECT_TRUE(placing.body(s).inPlay);
  placing.SetSolid(s, true);
  placing.Step();
  ASSERT_EQ(placing.caughtLastStep().size(), 1u);
  EXPECT_EQ(placing.caughtLastStep()[0],
            (PocketedPiece{s, PieceColors::STRIKER_COLOR, 1, placing.stepCount()}));
}

// A fast piece that hits the right cushion beside the top-right pocket mid-step: neither end of
// the step, nor the straight line between them, comes within reach of the hole; only the path
// through the point where it hit does. Its twin one unit lower, clear of every pocket, shows
// where the step would have ended and that the bounce happened inside the step.
TEST(BoardSimPockets, APieceBouncingOffACushionBesideAPocketDropsWithinTheStep) {
  const Vec2 dir = Vec2{1, 0.3f}.Normalized();
  const float speed = 40;
  const float reach = kb::kPocketSensorRadius + kb::kPieceRadius;
  const Vec2 hole = PocketCentre(3);
  // Half a step's travel short of the cushion's face, level with the hit we want.
  const Vec2 start = Vec2{kb::kHalfWidth - kb::kPieceRadius, 2.28f} - dir * (0.5f * speed * kStep);
  const Vec2 lower{0, -1};

  BoardSim twin;
  const int t = twin.AddPiece(PieceColors::WHITE, start + lower);
  twin.SetVelocity(t, dir * speed);
  twin.Step();
  EXPECT_TRUE(twin.caughtLastStep().empty()) << "a bounce clearly past the pocket drops nothing";
  ASSERT_EQ(twin.contactsLastStep().size(), 1u);
  EXPECT_EQ(twin.contactsLastStep()[0].cushion, 3);
  ASSERT_LT(twin.body(t).vel.x, 0) << "bounced within the step";
  const Vec2 end = twin.body(t).pos - lower;
  ASSERT_GT(Vec2::Distance(start, hole), reach);
  ASSERT_GT(Vec2::Distance(end, hole), reach);
  ASSERT_GT(NearestOnSegment(start, end, hole), reach) << "the straight path alone would miss";

  BoardSim board;
  const int id = board.AddPiece(PieceColors::WHITE, start);
  board.SetVelocity(id, dir * speed);
  board.Step();
  ASSERT_EQ(board.caughtLastStep().size(), 1u);
  EXPECT_EQ(board.caughtLastStep()[0], (PocketedPiece{id, PieceColors::WHITE, 3, 1}));
  EXPECT_EQ(board.body(id).pos, hole);
}

// Two pieces run into two pockets in the same step; the one that reached its hole earlier in
// the step is first, whatever the ids; two that were over their holes from the start go by id.
TEST(BoardSimPockets, CatchesOfOneStepKeepTheOrderTheyDropped) {
  struct Case {
    float along0, along1;  // how far into the step each comes within reach (0: from the start)
    std::vector<int> order;
  };
  const Case cases[] = {{0.8f, 0.2f, {1, 0}}, {0.2f, 0.8f, {0, 1}}, {0, 0, {0, 1}}};
  const float reach = kb::kPocketSensorRadius + kb::kPieceRadius;
  const float speed = 25, travel = speed * kStep;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.along0 << " / " << c.along1);
    BoardSim board;
    int ids[2];
    const float along[2] = {c.along0, c.along1};
    for (int i = 0; i < 2; ++i) {
      const Vec2 hole = PocketCentre(i), out = hole.Normalized();
      const bool still = along[i] == 0;
      ids[i] = board.AddPiece(i ? PieceColors::WHITE : PieceColors::BLACK,
                              still ? hole : hole - out * (reach + along[i] * travel));
      if (!still) board.SetVelocity(ids[i], out * speed);
    }
    board.Step();
    ASSERT_EQ(board.caughtLastStep().size(), 2u);
    std::vector<int> order;
    for (const PocketedPiece& p : board.caughtLastStep()) {
      order.push_back(p.body);
      EXPECT_EQ(p.pocket, p.body == ids[0] ? 0 : 1);
      EXPECT_EQ(p.step, 1);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(board.pocketed(), board.caughtLastStep());
  }
}

// ---- Determinism ----

// What a shot dropped, with each drop's step counted from the shot: a board's step count runs on
// across restores and is its own.
std::vector<PocketedPiece> DroppedSince(const BoardSim& board, int shotStep) {
  std::vector<PocketedPiece> out = board.pocketed();
  for (PocketedPiece& p : out) p.step -= shotStep;
  return out;
}

TEST(BoardSimDeterminism, ARestoredBoardPlaysTheSameShotToTheSameEnd) {
  BoardSim board(BreakLayout());
  const Snapshot before = board.TakeSnapshot();
  const std::uint64_t start = board.Hash();
  board.Shoot(BreakShot());
  board.StepUntilRest();
  const std::uint64_t end = board.Hash();
  const std::vector<PocketedPiece> dropped = DroppedSince(board, 0);
  ASSERT_NE(end, start);
  ASSERT_FALSE(dropped.empty()) << "the break is meant to drop a piece, so the record is compared too";

  board.Restore(before);
  EXPECT_EQ(board.Hash(), start);
  EXPECT_EQ(board.TakeSnapshot(), before);
  EXPECT_TRUE(board.pocketed().empty());
  EXPECT_TRUE(board.caughtLastStep().empty());
  EXPECT_TRUE(board.contactsLastStep().empty());
  for (int id = 0; id < board.bodyCount(); ++id) EXPECT_EQ(board.Drawn(id, 0).pos, board.body(id).pos);

  const int shotStep = board.stepCount();
  board.Shoot(BreakShot());
  board.StepUntilRest();
  EXPECT_EQ(board.Hash(), end);
  EXPECT_EQ(DroppedSince(board, shotStep), dropped);

  // A board made from the snapshot plays it alike too.
  BoardSim fresh(before);
  fresh.Shoot(BreakShot());
  fresh.StepUntilRest();
  EXPECT_EQ(fresh.Hash(), end);
  EXPECT_EQ(DroppedSince(fresh, 0), dropped);
}

// The second shot of a game from the top baseline, on the board the break left, on the
// original and on copies made by construction and by assignment.
TEST(BoardSimDeterminism, CopiesOfAPlayedBoardShotAlikeEndAlike) {
  BoardSim board(BreakLayout());
  board.Shoot(BreakShot());
  board.StepUntilRest();
  const int top = kBreakStriker + 1;
  const Shot second{top, -0.4f, Vec2{0.3f, -1}.Normalized() * 18.f};

  BoardSim copy(board);
  BoardSim assigned;
  assigned.AddPiece(PieceColors::RED, {1, 1});  // replaced whole
  assigned = board;
  EXPECT_EQ(copy.Hash(), board.Hash());
  EXPECT_EQ(assigned.TakeSnapshot(), board.TakeSnapshot());

  const std::uint64_t resting = board.Hash();
  copy.Shoot(second);
  copy.StepUntilRest();
  EXPECT_EQ(board.Hash(), resting) << "a copy's shot leaves the original alone";

  board.Shoot(second);
  board.StepUntilRest();
  assigned.Shoot(second);
  assigned.StepUntilRest();
  EXPECT_NE(board.Hash(), resting);
  EXPECT_EQ(copy.Hash(), board.Hash());
  EXPECT_EQ(assigned.Hash(), board.Hash());
  EXPECT_EQ(copy.pocketed(), board.pocketed());
}

// A piece set back on the board after a shot lands on whatever lies there. Two devices (or two
// frame rates) reach that moment after different numbers of idle steps; what Box2D kept of those
// steps must not decide where the pieces end.
TEST(BoardSimDeterminism, APieceReturnedAfterAnyIdleTimeEndsAlike) {
  BoardSim played(BreakLayout());
  played.Shoot(BreakShot());
  played.StepUntilRest();
  // A turn passes two seconds after the rest: by then the pieces have settled against each other.
  for (int i = 0; i < 100; ++i) played.Step();
  // A piece of the break lies near the centre, where returned pieces go.
  int nearest = -1;
  for (int id = 0; id < played.bodyCount(); ++id)
    if (played.Valid(id) && played.body(id).inPlay && played.body(id).kind == Kind::Piece &&
        (nearest < 0 || played.body(id).pos.SqrLength() < played.body(nearest).pos.SqrLength()))
      nearest = id;
  ASSERT_GE(nearest, 0);
  const Vec2 onTop = played.body(nearest).pos + Vec2{0.05f, 0.03f};

  std::uint64_t first = 0;
  for (int idle : {0, 1, 7, 30, 80}) {
    BoardSim board = played;
    for (int i = 0; i < idle; ++i) board.Step();
    const int back = board.AddPiece(PieceColors::WHITE, onTop);
    board.StepUntilRest();
    ASSERT_TRUE(board.body(back).inPlay);
    if (idle == 0) first = board.Hash();
    EXPECT_EQ(board.Hash(), first) << idle << " idle steps";
  }
}

struct BreakRun {
  std::uint64_t hash = 0;
  int steps = 0;
  bool rested = false, inside = true;
  int inPlay = 0;
};

BreakRun PlayBreak(float x = 0.23f) {
  BreakRun r;
  BoardSim board(BreakLayout());
  board.Shoot(BreakShot(x));
  for (; r.steps < 50 * 15 && !board.AtRest(); ++r.steps) {
    board.Step();
    r.inside = r.inside && InsideFrame(board);
  }
  r.rested = board.AtRest();
  r.hash = board.Hash();
  for (int id = 0; id < board.bodyCount(); ++id) r.inPlay += board.body(id).inPlay ? 1 : 0;
  return r;
}

TEST(BoardSimDeterminism, TheBreakRestsInsideTheFrameBitIdenticalEveryRun) {
  const BreakRun first = PlayBreak(), second = PlayBreak();
  ASSERT_TRUE(first.rested);
  RecordProperty("seconds_to_rest", std::to_string(static_cast<float>(first.steps) * kStep));
  EXPECT_LE(static_cast<float>(first.steps) * kStep, 8.f);
  EXPECT_TRUE(first.inside) << "something left the frame";
  EXPECT_GT(first.inPlay, 2) << "the break pocketed nearly everything";
  EXPECT_EQ(first.steps, second.steps);
  EXPECT_EQ(first.hash, second.hash);
  // The hash does see the positions: a break a hair to the side ends elsewhere.
  EXPECT_NE(PlayBreak(0.2301f).hash, first.hash);
}

// Both devices of a match, and the optimised and the sanitizer builds, play the break to this
// very board. Update the value only for a deliberate change of the board's physics.
TEST(BoardSimDeterminism, TheBreakEndsOnTheGoldenBoard) {
  constexpr std::uint64_t kGolden = 0x6228c29487640cabull;
  const BreakRun r = PlayBreak();
  ASSERT_TRUE(r.rested);
  char shown[32];
  std::snprintf(shown, sizeof shown, "0x%016llxull", static_cast<unsigned long long>(r.hash));
  EXPECT_EQ(r.hash, kGolden) << "the break now ends on " << shown;
}

// ---- Feel ----

// The tournament test of a board: a full-power striker runs three and a half board lengths, then
// stands still within a few seconds.
TEST(BoardSimFeel, AFullPowerStrikerRunsThreeAndAHalfBoardLengthsThenRests) {
  Layout strikersOnly;
  strikersOnly.strikers = BreakLayout().strikers;
  BoardSim board(strikersOnly);
  board.Shoot({0, 0, {0, kFullPower}});
  float travelled = 0;
  int steps = 0;
  for (; steps < 50 * 20 && !board.AtRest(); ++steps) {
    const Vec2 was = board.body(0).pos;
    board.Step();
    travelled += Vec2::Distance(was, board.body(0).pos);
    ASSERT_TRUE(InsideFrame(board));
  }
  const float boardLength = 2 * kb::kHalfWidth;
  RecordProperty("board_lengths", std::to_string(travelled / boardLength));
  EXPECT_TRUE(board.AtRest());
  EXPECT_GE(travelled, 3.5f * boardLength) << "ran " << travelled / boardLength << " board lengths";
  EXPECT_LE(static_cast<float>(steps) * kStep, 6.f);
  EXPECT_TRUE(board.pocketed().empty());
}

// Full power in every direction from all along the baseline, into the full layout, and at Box2D's
// speed cap of 2 units a step: everything ends inside the frame or in a pocket.
TEST(BoardSimFeel, NothingLeavesTheFrameAtFullPowerOrAtTheSpeedCap) {
  struct Case {
    float x, angleDeg, speed;
  };
  const Case cases[] = {{0, 90, kFullPower},    {-1.5f, 60, kFullPower},  {1.5f, 120, kFullPower},
                        {0.7f, 15, kFullPower}, {-0.3f, 165, kFullPower}, {1.2f, -45, kFullPower},
                        {0, -90, 100},          {-1.5f, 45, 100},         {0.9f, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " angle " << c.angleDeg << " speed " << c.speed);
    BoardSim board(BreakLayout());
    const float a = c.angleDeg * eng::kDeg2Rad;
    board.Shoot({kBreakStriker, c.x, Vec2{std::cos(a), std::sin(a)} * c.speed});
    for (int i = 0; i < 50 * 12 && !board.AtRest(); ++i) {
      board.Step();
      ASSERT_TRUE(InsideFrame(board)) << "step " << i + 1;
    }
    EXPECT_TRUE(board.AtRest());
  }
}

// A striker weighs nearly three pieces: hit head on, the piece leaves well over twice as fast as the
// striker goes on, so a short shot does not chase its piece into the pocket and hit it again.
TEST(BoardSimFeel, AHeadOnHitSendsThePieceOffMuchFasterThanTheStriker) {
  for (float speed : {4.f, 10.f, kFullPower}) {
    BoardSim board;
    const int piece = board.AddPiece(PieceColors::WHITE, {0, -1.2f});
    const int striker = board.AddStriker({0, -kb::kBaselineY}, -kb::kBaselineY);
    board.Shoot({striker, 0, {0, speed}});
    int steps = 0;
    while (board.body(piece).vel == Vec2{} && steps < 50) {
      board.Step();
      ++steps;
    }
    ASSERT_GT(board.body(piece).vel.y, 0) << speed;
    const float pieceSpeed = board.body(piece).vel.Length(), strikerSpeed = board.body(striker).vel.Length();
    EXPECT_GT(pieceSpeed, 2 * strikerSpeed) << "at " << speed << " u/s: piece " << pieceSpeed << ", striker "
                                            << strikerSpeed;
    EXPECT_NEAR(board.body(striker).vel.x, 0, 1e-4f) << speed;
  }
}

TEST(BoardSimFeel, FrictionStopsASlowPieceDeadWithinAFewSteps) {
  struct Case {
    float speed;
    int stopsOnStep;  // each step takes kBoardFriction * kStep = 0.104 off; at kStopSpeed it is dead
  };
  const Case cases[] = {{0.05f, 1}, {0.12f, 1}, {0.2f, 2}, {0.3f, 3}, {0.5f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    BoardSim board;
    const int id = board.AddPiece(PieceColors::WHITE, {0, 0});
    board.SetVelocity(id, {c.speed, 0});
    board.SetSpin(id, 3);
    int steps = 0;
    while (!(board.body(id).vel == Vec2{}) && steps < 50) {
      board.Step();
      ++steps;
    }
    EXPECT_EQ(steps, c.stopsOnStep);
    EXPECT_EQ(board.body(id).spin, 0) << "the dead stop takes the spin too";
    EXPECT_TRUE(board.AtRest());
    const float x = board.body(id).pos.x;
    for (int i = 0; i < 10; ++i) board.Step();
    EXPECT_EQ(board.body(id).pos.x, x) << "no creep after the stop";
  }
}

// The clamp on its own: a striker in its placing state has no friction and no physics, so only
// the clamp can stop it. It reads the squared speed, and leaves pieces alone.
TEST(BoardSimFeel, TheStrikerRestClampStopsACreepingStrikerOnly) {
  struct Case {
    Kind kind;
    Vec2 v;
    bool stopped;
  };
  const Case cases[] = {{Kind::Striker, {0x1.a36e2ep-13f, 0x1.79a1b4p-4f}, true},   // exactly on the limit
                        {Kind::Striker, {0x1.a36e2ep-13f, 0x1.79a1b6p-4f}, false},  // the next float up
                        {Kind::Striker, {0.09f, 0}, true},
                        {Kind::Striker, {0.06f, -0.06f}, true},
                        {Kind::Striker, {0.1f, 0}, false},
                        {Kind::Striker, {-0.07f, 0.07f}, false},
                        {Kind::Piece, {0.05f, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y);
    BoardSim board;
    const int id = c.kind == Kind::Striker ? board.AddStriker({0, -kb::kBaselineY}, -kb::kBaselineY)
                                           : board.AddPiece(PieceColors::WHITE, {0, 0});
    board.SetSolid(id, false);
    board.SetVelocity(id, c.v);
    board.Step();
    EXPECT_EQ(board.body(id).vel, c.stopped ? Vec2{} : c.v);
  }
}

TEST(BoardSimFeel, FrozenBodiesHoldStill) {
  BoardSim board;
  const int held = board.AddPiece(PieceColors::RED, {0, 0});
  const int hitter = board.AddPiece(PieceColors::WHITE, {-1, 0.02f});
  const int overHole = board.AddPiece(PieceColors::BLACK, PocketCentre(2));
  board.SetFrozen(held, true);
  board.SetFrozen(overHole, true);
  board.SetVelocity(held, {3, 3});
  EXPECT_EQ(board.body(held).vel, Vec2{}) << "a held body takes no velocity";
  board.SetVelocity(hitter, {5, 0});
  board.StepUntilRest(200);
  EXPECT_EQ(board.body(held).pos, Vec2(0, 0));
  EXPECT_EQ(board.body(held).angle, 0);
  EXPECT_LT(board.body(hitter).pos.x, -0.5f) << "the hitter bounced off";
  EXPECT_EQ(board.body(overHole).pos, PocketCentre(2));
  EXPECT_TRUE(board.pocketed().empty()) << "a held body over a hole stays on the board";

  board.SetFrozen(held, false);
  board.SetFrozen(overHole, false);
  board.Step();
  ASSERT_EQ(board.pocketed().size(), 1u);
  EXPECT_EQ(board.pocketed()[0].body, overHole);
  board.SetPosition(hitter, {-1, 0.02f});
  board.SetVelocity(hitter, {5, 0});
  board.StepUntilRest(200);
  EXPECT_GT(board.body(held).pos.x, 0.1f) << "free again, a hit moves it";
}

// ---- Glides ----

// Where a glide has the body after `steps` steps, worked out the long way.
Vec2 GlideAfter(Vec2 from, Vec2 to, float seconds, int steps) {
  double x = from.x, y = from.y;
  for (int i = 1; i <= steps; ++i) {
    const double k = std::min(1.0, i * 0.02 / seconds);
    x += (to.x - x) * k;
    y += (to.y - y) * k;
  }
  return {static_cast<float>(x), static_cast<float>(y)};
}

TEST(BoardSimGlides, AGlideEndsExactlyOnItsTargetAndTouchesNothingOnTheWay) {
  struct Case {
    float seconds;
    int steps;
  };
  const Case cases[] = {{1, 50}, {0.3f, 15}, {0.5f, 25}, {0.01f, 1}};
  const Vec2 from{1.5f, -kb::kBaselineY}, to{0.3f, 0.1f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    BoardSim board;
    const int id = board.AddPiece(PieceColors::WHITE, from);
    const int bystander = board.AddPiece(PieceColors::BLACK, (from + to) * 0.5f);  // right on its way
    board.SetVelocity(id, {3, 1});  // a glide takes a moving body over: it arrives still
    board.Glide(id, to, c.seconds);
    for (int i = 1; i < c.steps; ++i) {
      board.Step();
      ASSERT_TRUE(board.Gliding(id)) << "step " << i;
      EXPECT_TRUE(board.glidesEnded().empty());
      EXPECT_FALSE(board.AtRest());
      EXPECT_NEAR(board.GlideElapsed(id), i * 0.02f, 1e-6f);
      EXPECT_NEAR(Vec2::Distance(board.body(id).pos, GlideAfter(from, to, c.seconds, i)), 0, 1e-5f);
    }
    board.Step();
    EXPECT_FALSE(board.Gliding(id));
    EXPECT_EQ(board.body(id).pos, to);
    EXPECT_EQ(board.glidesEnded(), std::vector<int>{id});
    EXPECT_EQ(board.body(bystander).pos, (from + to) * 0.5f);
    EXPECT_TRUE(board.body(id).solid && board.body(id).inPlay);
    board.Step();
    EXPECT_TRUE(board.glidesEnded().empty());
    EXPECT_TRUE(board.AtRest());
    EXPECT_EQ(board.body(id).pos, to);
  }
}

TEST(BoardSimGlides, AShotDuringAGlideEndsItAtTheBaseline) {
  BoardSim board;
  const int striker = board.AddStriker({0, -kb::kRestDistance}, -kb::kBaselineY);
  board.Glide(striker, {0.5f, -kb::kBaselineY});
  for (int i = 0; i < 10; ++i) board.Step();
  ASSERT_TRUE(board.Gliding(striker));
  board.Shoot({striker, -0.2f, {0, 2}});
  EXPECT_FALSE(board.Gliding(striker));
  EXPECT_EQ(board.GlideElapsed(striker), 0);
  EXPECT_EQ(board.body(striker).pos, Vec2(-0.2f, -kb::kBaselineY));
  EXPECT_EQ(board.Drawn(striker, 0).pos, Vec2(-0.2f, -kb::kBaselineY)) << "the shot starts where it is put";
  EXPECT_TRUE(board.body(striker).solid);
  board.Step();
  EXPECT_TRUE(board.glidesEnded().empty()) << "stopped, not ended";
  EXPECT_GT(board.body(striker).pos.y, -kb::kBaselineY) << "it goes at the velocity it was given";
  EXPECT_NEAR(board.body(striker).pos.x, -0.2f, 1e-6f);
}

// ---- Bodies, contacts and queries ----

TEST(BoardSimBodies, RemovedIdsStayInvalidAndAreNeverReused) {
  BoardSim board;
  const int a = board.AddPiece(PieceColors::WHITE, {-1, 0});
  const int gone = board.AddPiece(PieceColors::BLACK, {0, 0});
  const std::uint64_t before = board.Hash();
  board.Remove(gone);
  EXPECT_FALSE(board.Valid(gone));
  EXPECT_NE(board.Hash(), before);
  const int next = board.AddPiece(PieceColors::RED, {1, 1});
  EXPECT_EQ(next, 2);
  EXPECT_EQ(board.bodyCount(), 3);
  EXPECT_FALSE(board.Valid(gone));
  board.SetPosition(gone, {2, 2});
  board.SetSolid(gone, true);
  EXPECT_EQ(board.body(gone).pos, Vec2(0, 0));
  EXPECT_EQ(board.BodyAt({0, 0}), -1);
  EXPECT_TRUE(board.Overlapping({0, 0}, 0.05f).empty());
  // Nothing is left where it lay: a shot passes right through.
  board.SetVelocity(a, {4, 0});
  for (int i = 0; i < 100 && !board.AtRest(); ++i) {
    board.Step();
    EXPECT_TRUE(board.contactsLastStep().empty());
  }
  EXPECT_GT(board.body(a).pos.x, 0.3f);
  EXPECT_FALSE(board.Valid(-1));
  EXPECT_FALSE(board.Valid(3));
}

// Steps until a contact begins; `speeds` gets every body's speed along x before that step.
std::vector<Contact> StepToContact(BoardSim& board, std::vector<float>& speeds, int maxSteps = 100) {
  for (int i = 0; i < maxSteps; ++i) {
    speeds.clear();
    for (int id = 0; id < board.bodyCount(); ++id) speeds.push_back(board.body(id).vel.x);
    board.Step();
    if (!board.contactsLastStep().empty()) return board.contactsLastStep();
  }
  return {};
}

TEST(BoardSimBodies, ContactsNameTheBodiesLowerIdFirstAndTheCushions) {
  enum Order { MoverFirst, StruckFirst, MoverAfterARemoval };
  for (Order order : {MoverFirst, StruckFirst, MoverAfterARemoval}) {
    SCOPED_TRACE(order);
    BoardSim board;
    int moving = -1, still = -1;
    if (order == MoverFirst) moving = board.AddPiece(PieceColors::WHITE, {-1, 0});
    // A body removed before the mover is added leaves its place in Box2D's tree to the mover,
    // which Box2D then names first.
    const int removed = order == MoverAfterARemoval ? board.AddPiece(PieceColors::RED, {0, 2}) : -1;
    still = board.AddPiece(PieceColors::BLACK, {0, 0});
    board.Remove(removed);
    if (order != MoverFirst) moving = board.AddPiece(PieceColors::WHITE, {-1, 0});
    board.SetVelocity(moving, {8, 0});
    std::vector<float> speeds;
    std::vector<Contact> hit = StepToContact(board, speeds);
    ASSERT_EQ(hit.size(), 1u);
    const Contact& k = hit[0];
    EXPECT_EQ(k.a, std::min(moving, still));
    EXPECT_EQ(k.b, std::max(moving, still));
    EXPECT_EQ(k.cushion, -1);
    // b's velocity minus a's as they met: the mover's, less one step of friction, either way round.
    const float in = speeds[static_cast<size_t>(moving)];
    EXPECT_NEAR(k.relativeVelocity.x, k.a == moving ? -in : in, 0.15f);
    EXPECT_NEAR(k.relativeVelocity.y, 0, 1e-3f);
    EXPECT_NEAR(k.point.x, -kb::kPieceRadius, 0.02f);
    EXPECT_NEAR(k.point.y, 0, 1e-3f);

    // The struck piece goes on into the right cushion.
    hit = StepToContact(board, speeds);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].a, still);
    EXPECT_EQ(hit[0].b, -1);
    EXPECT_EQ(hit[0].cushion, 3);
    const float out = speeds[static_cast<size_t>(still)];
    ASSERT_GT(out, 1);
    EXPECT_NEAR(hit[0].relativeVelocity.x, -out, 0.15f) << "the cushion stands still";
    EXPECT_NEAR(hit[0].point.x, kb::kHalfWidth, 0.01f);
  }
}

TEST(BoardSimBodies, TheCushionsAreNumberedBottomTopLeftRight) {
  const Vec2 headings[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  for (int cushion = 0; cushion < kCushions; ++cushion) {
    SCOPED_TRACE(cushion);
    BoardSim board;
    const int id = board.AddPiece(PieceColors::WHITE, {0.5f, -0.3f});
    board.SetVelocity(id, headings[cushion] * 8.f);
    int hit = -2;
    for (int i = 0; i < 40 && hit == -2; ++i) {
      board.Step();
      if (!board.contactsLastStep().empty()) hit = board.contactsLastStep()[0].cushion;
    }
    EXPECT_EQ(hit, cushion);
  }
}

TEST(BoardSimBodies, DrawnPosesRunBetweenTheLastTwoStepsAndJumpOnAMove) {
  BoardSim board;
  const int id = board.AddPiece(PieceColors::WHITE, {0, 0});
  board.SetVelocity(id, {5, 0});
  board.Step();
  board.Step();
  const Pose last = board.Drawn(id, 1), before = board.Drawn(id, 0), mid = board.Drawn(id, 0.5f);
  EXPECT_EQ(last.pos, board.body(id).pos);
  EXPECT_LT(before.pos.x, last.pos.x);
  EXPECT_GT(before.pos.x, 0);
  EXPECT_FLOAT_EQ(mid.pos.x, 0.5f * (before.pos.x + last.pos.x));
  board.SetPosition(id, {-1, 1});
  EXPECT_EQ(board.Drawn(id, 0).pos, Vec2(-1, 1));
  EXPECT_EQ(board.Drawn(id, 0.5f).pos, Vec2(-1, 1));
}

TEST(BoardSimQueries, BodyAtFindsStrikersFirstThenTheLowestIdOnTheBoard) {
  BoardSim board;
  const int low = board.AddPiece(PieceColors::WHITE, {0, 0});
  const int high = board.AddPiece(PieceColors::BLACK, {0.15f, 0});
  const int striker = board.AddStriker({1, 0}, -kb::kBaselineY);
  const int underStriker = board.AddPiece(PieceColors::RED, {1.1f, 0});
  const int caught = board.AddPiece(PieceColors::BLACK, {-1, -1});
  board.SetInPlay(caught, false);
  struct Case {
    Vec2 at;
    int expect;
  };
  const Case cases[] = {
      {{0.07f, 0}, low},                      // in both pieces: the lower id
      {{0.2f, 0}, high},                      // in the second only
      {{1.05f, 0}, striker},                  // a striker in its placing state, over a piece
      {{1.2f, 0}, underStriker},              // past the striker's rim
      {{0, -kb::kPieceRadius}, low},          // on the rim
      {{-kb::kPieceRadius + 1e-4f, 0}, low},  // just inside the rim
      {{-kb::kPieceRadius - 1e-4f, 0}, -1},   // just outside
      {{-1, -1}, -1},                         // out of play
      {{2, 2}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
    EXPECT_EQ(board.BodyAt(c.at), c.expect);
  }
  EXPECT_FLOAT_EQ(board.Radius(low), kb::kPieceRadius);
  EXPECT_FLOAT_EQ(board.Radius(striker), kb::kStrikerRadius);
}

TEST(BoardSimQueries, OverlappingCountsStrictOverlapsOfPiecesAndSolidStrikersOnRequest) {
  BoardSim board;
  const int a = board.AddPiece(PieceColors::WHITE, {0, 0});
  const int b = board.AddPiece(PieceColors::BLACK, {0.5f, 0});
  const int striker = board.AddStriker({0, 0.3f}, -kb::kBaselineY);
  const int caught = board.AddPiece(PieceColors::BLACK, {0.25f, 0.1f});
  board.SetInPlay(caught, false);
  struct Case {
    Vec2 centre;
    float radius;
    bool withStrikers, strikerSolid;
    std::vector<int> expect;
  };
  const float touching = 0.1f + kb::kPieceRadius;  // centre distance at which a 0.1 circle meets a piece
  const Case cases[] = {
      {{0.25f, 0}, 0.2f, false, false, {a, b}},  // between two, over one out of play
      {{touching, 0}, 0.1f, false, false, {}},   // rims touching exactly
      {{touching + 1e-4f, 0}, 0.1f, false, false, {}},
      {{touching - 1e-3f, 0}, 0.1f, false, false, {a}},
      {{0, 0.2f}, 0.1f, false, true, {a}},  // strikers only when asked
      {{0, 0.2f}, 0.1f, true, false, {a}},  // and only when solid
      {{0, 0.2f}, 0.1f, true, true, {a, striker}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre.x << ", " << c.centre.y << " strikers " << c.withStrikers);
    board.SetSolid(striker, c.strikerSolid);
    EXPECT_EQ(board.Overlapping(c.centre, c.radius, c.withStrikers), c.expect);
  }
}

TEST(BoardSimQueries, TouchesCushionWhenTheCircleReachesOverTheFramesInnerEdge) {
  const BoardSim board;
  const float edge = kb::kHalfWidth, r = 0.11f;
  struct Case {
    Vec2 centre;
    bool touches;
  };
  const Case cases[] = {{{0, 0}, false},
                        {{edge - r - 1e-3f, 0}, false},
                        {{edge - r + 1e-3f, 0}, true},
                        {{0, -(edge - r + 1e-3f)}, true},
                        {{-(edge - r - 1e-3f), edge - r - 1e-3f}, false},
                        {{-(edge - 0.05f), 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre.x << ", " << c.centre.y);
    EXPECT_EQ(board.TouchesCushion(c.centre, r), c.touches);
  }
}

}  // namespace
