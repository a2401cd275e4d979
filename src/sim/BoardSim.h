#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "rules/PieceColor.h"
#include "sim/BoardLayout.h"

class b2World;
class b2Body;

// The carrom board as a simulation of its own: the frame, the four cushions, the four pockets, the
// pieces and the strikers, on the fixed step, with no engine objects. The board scenes show one;
// tests, benchmarks, the other device of an online match and a computer opponent drive copies.
//
// Everything that moves a body runs in Step(): the glides, the board's friction and the striker's
// rest clamp. A shot is a Shot handed to Shoot(), wherever it comes from. Two boards with the same
// state (Snapshot) that are given the same shot end bit-identical: Shoot() rebuilds the Box2D world
// from the board's state, so nothing of the world's history (contact caches, the broad phase's
// tree) reaches the result.
namespace kel::sim {

using Vec2 = eng::Vec2;
using Color = PieceColors::Color;

inline constexpr float kStep = 0.02f;        // the fixed step, seconds (the engine's)
inline constexpr float kGlideSeconds = 1.f;  // every glide of a striker or piece

enum class Kind : std::uint8_t { Piece, Striker };

// Pockets: index i lies at (sx * kPocketCentre, sy * kPocketCentre) with sx = -1, 1, -1, 1 and
// sy = -1, -1, 1, 1 (bottom left, bottom right, top left, top right).
inline constexpr int kPockets = 4;
Vec2 PocketCentre(int pocket);
// Cushions: 0 bottom, 1 top, 2 left, 3 right.
inline constexpr int kCushions = 4;

// One body of the board as plain data.
struct BodyState {
  Kind kind = Kind::Piece;
  Color color = PieceColors::BLACK;  // STRIKER_COLOR for a striker
  Vec2 pos{};
  float angle = 0;  // radians
  Vec2 vel{};
  float spin = 0;        // radians per second
  float baselineY = 0;   // a striker's baseline (the y of a Shot's x)
  bool present = true;   // false once removed; ids are never reused
  bool inPlay = true;    // on the board: meets the pockets, the queries and the contacts
  bool solid = true;     // collides; a striker being placed or gliding is not solid
  bool frozen = false;   // held still where it is
  bool gliding = false;  // moved by a glide, not by the physics
  Vec2 glideTarget{};
  int glideSteps = 0;  // steps done of the glide
  float glideSeconds = kGlideSeconds;
  bool operator==(const BodyState&) const = default;
};

// A board state as plain data: every body in id order.
struct Snapshot {
  std::vector<BodyState> bodies;
  bool operator==(const Snapshot&) const = default;
};

struct StrikerSpot {
  Vec2 at;
  float baselineY;
};

// Where a board starts: pieces in play (solid), strikers in their placing state (not solid).
struct Layout {
  std::vector<PieceSpot> pieces;  // suit: 0 black, 1 white, 2 queen
  std::vector<StrikerSpot> strikers;
};
// The tournament break with both strikers on their baselines' centres (bottom first).
Layout BreakLayout();

// A shot: the striker is put on its baseline at x and given the velocity (world units per second).
struct Shot {
  int striker = -1;
  float x = 0;
  Vec2 velocity{};
  bool operator==(const Shot&) const = default;
};

// A contact that began in the last step: two bodies (b = -1 when `cushion` was hit), the
// velocity of b minus that of a at the contact point (a cushion stands still), and the point.
struct Contact {
  int a = -1;
  int b = -1;
  int cushion = -1;
  Vec2 relativeVelocity{};
  Vec2 point{};
};

struct Pose {
  Vec2 pos;
  float angle;
};

class BoardSim {
 public:
  explicit BoardSim(const Layout& layout = {});
  explicit BoardSim(const Snapshot& state);
  BoardSim(const BoardSim& other);
  BoardSim& operator=(const BoardSim& other);
  ~BoardSim();

  // Bodies. Ids count up from 0 in the order bodies were added and are never reused.
  int AddPiece(Color color, Vec2 at);        // in play, solid
  int AddStriker(Vec2 at, float baselineY);  // placing state: in play, not solid
  void Remove(int id);                       // leaves the board for good
  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  bool Valid(int id) const { return id >= 0 && id < bodyCount() && bodies_[static_cast<size_t>(id)].present; }
  const BodyState& body(int id) const { return bodies_[static_cast<size_t>(id)]; }

  // Changes applied at once (none of them is a motion). SetPosition is a jump: the drawn pose does
  // not slide there.
  void SetPosition(int id, Vec2 at);
  void SetAngle(int id, float radians);
  void SetVelocity(int id, Vec2 v);
  void SetSpin(int id, float radiansPerSecond);
  void SetInPlay(int id, bool on);
  void SetSolid(int id, bool on);
  void SetFrozen(int id, bool on);  // zero velocity and held while frozen

  // A glide: every step the body goes from where it is towards `target` by
  // min(1, elapsed / seconds) of the way, so it ends exactly on the target. Touches nothing.
  void Glide(int id, Vec2 target, float seconds = kGlideSeconds);
  void StopGlide(int id);
  bool Gliding(int id) const { return Valid(id) && body(id).gliding; }
  float GlideElapsed(int id) const;  // seconds
  // Bodies whose glide ended in the last step, in id order.
  const std::vector<int>& glidesEnded() const { return glidesEnded_; }

  // Puts the striker on its baseline at `x` (as given: the caller keeps it in the slider's range),
  // ends its glide, makes it solid, in play and free, gives it the velocity, and starts a new shot
  // record. Ignored for an id that is not a striker.
  void Shoot(const Shot& shot);
  void Step();
  // Steps until everything rests, at most maxSteps; returns the steps taken.
  int StepUntilRest(int maxSteps = 50 * 30);
  // Every body in play has a speed of exactly zero and nothing glides.
  bool AtRest() const;
  int stepCount() const { return steps_; }

  // What the pockets caught since the last Shoot, in the order the objects dropped; and what they
  // caught in the last step alone.
  const std::vector<PocketedPiece>& pocketed() const { return pocketed_; }
  const std::vector<PocketedPiece>& caughtLastStep() const { return caught_; }
  void ClearPocketed() { pocketed_.clear(); }
  // Contacts that began in the last step, in the order Box2D reported them.
  const std::vector<Contact>& contactsLastStep() const { return contacts_; }

  // Queries on the board as it stands. A body counts while it is present and in play.
  int BodyAt(Vec2 point) const;  // whose circle holds the point (strikers first), or -1
  float Radius(int id) const;
  // Bodies whose circle overlaps the circle (centre, radius): pieces, and solid strikers when
  // asked; in id order.
  std::vector<int> Overlapping(Vec2 centre, float radius, bool withStrikers = false) const;
  // Whether the circle reaches over the frame's inner edge into a cushion.
  bool TouchesCushion(Vec2 centre, float radius) const;

  Snapshot TakeSnapshot() const;
  // The board becomes that state; the shot record and the last step's reports are emptied.
  void Restore(const Snapshot& state);
  // FNV-1a over every body's presence, kind, colour, in-play and solid flags, position and angle:
  // two boards with the same hash hold the same pieces at the same places.
  std::uint64_t Hash() const;

  // The pose to draw at `alpha` (0: the step before the last, 1: the last) between the last two
  // steps; a jump (SetPosition, a catch) shows at once.
  Pose Drawn(int id, float alpha) const;

 private:
  struct Live;
  void Rebuild();
  void CreateB2Body(int id, bool awake = true);
  void DestroyB2Body(int id);
  void SyncB2Body(int id);
  bool WantsB2Body(const BodyState& b) const;
  void AdvanceGlides();
  void ApplyFriction();
  void CatchInPockets();
  void ClampStrikers();
  bool Still() const;

  std::vector<BodyState> bodies_;
  std::vector<Pose> prev_;      // each body's pose before the last step
  std::unique_ptr<Live> live_;  // the Box2D world and per-body links
  std::vector<PocketedPiece> pocketed_;
  std::vector<PocketedPiece> caught_;
  std::vector<Contact> contacts_;
  std::vector<int> glidesEnded_;
  int steps_ = 0;
  // A body joined the Box2D world outside a shot (a piece back from a pocket, a penalty piece): the
  // world is built afresh on the next step that finds the board still, so what Box2D kept of the
  // steps before (contact caches, sleep timers) cannot tell two devices, or two frame rates, apart.
  bool rebuildWhenStill_ = false;
  std::vector<int> joined_;  // those bodies: awake in the new world, while the resting ones sleep
};

}  // namespace kel::sim
