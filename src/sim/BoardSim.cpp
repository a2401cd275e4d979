#include "sim/BoardSim.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "sim/BoardTunables.h"

namespace kel::sim {

using namespace kel::board;

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

// Box2D works the mass out from the density: these give the pieces and strikers their weights.
const float kPieceDensity = kPieceMass / (b2_pi * kPieceRadius * kPieceRadius);
const float kStrikerDensity = kStrikerMass / (b2_pi * kStrikerRadius * kStrikerRadius);

// A b2Body's user data holds a small number, never an address: cushion c is c + 1, body id is
// id + 1 + kCushions, so nothing depends on where memory happens to be.
constexpr uintptr_t CushionTag(int c) { return static_cast<uintptr_t>(c) + 1; }
constexpr uintptr_t BodyTag(int id) { return static_cast<uintptr_t>(id) + 1 + kCushions; }
// >= 0: a body id; -1 - c: cushion c.
int Decode(b2Body* b) {
  const uintptr_t t = b->GetUserData().pointer;
  if (t > static_cast<uintptr_t>(kCushions)) return static_cast<int>(t - 1 - kCushions);
  return -static_cast<int>(t);
}

Vec2 ToVec(b2Vec2 v) { return {v.x, v.y}; }

float RadiusOf(Kind k) { return k == Kind::Striker ? kStrikerRadius : kPieceRadius; }

// FNV-1a, byte by byte, low byte first whatever the machine's order.
constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
std::uint64_t MixBytes(std::uint64_t h, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) h = (h ^ ((v >> (8 * i)) & 0xffu)) * kFnvPrime;
  return h;
}
std::uint64_t MixFloat(std::uint64_t h, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return MixBytes(h, bits, 4);
}

// Where along a leg from a to b the centre first comes within `range` of c, as a fraction of the
// leg, or a negative value when it never does.
float EntryOnLeg(Vec2 a, Vec2 b, Vec2 c, float range) {
  const Vec2 d = b - a, f = a - c;
  const float r2 = range * range;
  if (f.SqrLength() <= r2) return 0;
  const float dd = Vec2::Dot(d, d);
  if (dd == 0) return -1;
  const float closest = std::clamp(-Vec2::Dot(f, d) / dd, 0.f, 1.f);
  if ((f + d * closest).SqrLength() > r2) return -1;
  const float half = Vec2::Dot(f, d);
  const float disc = std::max(half * half - dd * (f.SqrLength() - r2), 0.f);
  return std::clamp((-half - std::sqrt(disc)) / dd, 0.f, closest);
}

}  // namespace

Vec2 PocketCentre(int pocket) {
  if (pocket < 0 || pocket >= kPockets) return {};
  return {(pocket & 1) ? kPocketCentre : -kPocketCentre, (pocket & 2) ? kPocketCentre : -kPocketCentre};
}

Layout BreakLayout() {
  Layout l;
  l.pieces = TournamentLayout();
  l.strikers = {{{0, -kBaselineY}, -kBaselineY}, {{0, kBaselineY}, kBaselineY}};
  return l;
}

// The Box2D side of a board. Built afresh from the plain state, so nothing of an earlier world
// (its tree, its contact caches, its sleeping bodies) carries over.
struct BoardSim::Live {
  struct Listener : b2ContactListener {
    BoardSim* sim = nullptr;
    void BeginContact(b2Contact* c) override { sim->live_->Record(*sim, c); }
  };

  Listener listener;
  std::optional<b2World> world;
  std::array<b2Body*, kCushions> cushions{};
  std::vector<b2Body*> bodies;  // by id, null without a live body
  // Per step: where each body's path began, and the centres where its contacts began (during the
  // time-of-impact pass a body stands where it hit: a bend in its path).
  std::vector<Vec2> start;
  std::vector<std::pair<int, Vec2>> bends;
  // Scratch for the pockets.
  struct Catch {
    float along;
    int id, pocket;
  };
  std::vector<Catch> catches;
  std::vector<Vec2> path;

  // User-provided so that a new Live is not zero-filled first: the world alone holds 100 kB.
  Live() {}

  void Reset(BoardSim& owner, size_t count) {
    world.reset();
    world.emplace(b2Vec2(0, 0));
    listener.sim = &owner;
    world->SetContactListener(&listener);
    bodies.assign(count, nullptr);
    // Thick boxes behind the frame's inner edge, each reaching past the corners so that no gap
    // opens where two sides meet and nothing tunnels through at the speed cap.
    const float reach = kHalfWidth + kCushionDepth, mid = kHalfWidth + kCushionDepth * 0.5f;
    const float at[kCushions][2] = {{0, -mid}, {0, mid}, {-mid, 0}, {mid, 0}};
    const float half[kCushions][2] = {{reach, kCushionDepth * 0.5f},
                                      {reach, kCushionDepth * 0.5f},
                                      {kCushionDepth * 0.5f, reach},
                                      {kCushionDepth * 0.5f, reach}};
    for (int c = 0; c < kCushions; ++c) {
      b2BodyDef bd;
      bd.position.Set(at[c][0], at[c][1]);
      bd.userData.pointer = CushionTag(c);
      b2Body* b = world->CreateBody(&bd);
      b2PolygonShape box;
      box.SetAsBox(half[c][0], half[c][1]);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.friction = kSurfaceFriction;
      fd.restitution = kCushionRestitution;
      b->CreateFixture(&fd);
      cushions[static_cast<size_t>(c)] = b;
    }
  }

  // Only recorded: the world is locked during its step.
  void Record(BoardSim& sim, b2Contact* c) {
    b2Body* ba = c->GetFixtureA()->GetBody();
    b2Body* bb = c->GetFixtureB()->GetBody();
    int ta = Decode(ba), tb = Decode(bb);
    for (b2Body* b : {ba, bb})
      if (int t = Decode(b); t >= 0) bends.emplace_back(t, ToVec(b->GetWorldCenter()));
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    const int n = c->GetManifold()->pointCount;
    const b2Vec2 p = n >= 2   ? 0.5f * (wm.points[0] + wm.points[1])
                     : n == 1 ? wm.points[0]
                              : ba->GetPosition();
    b2Vec2 va = ba->GetLinearVelocityFromWorldPoint(p), vb = bb->GetLinearVelocityFromWorldPoint(p);
    // `a` is a body, the lower id of two.
    if (ta < 0 || (tb >= 0 && tb < ta)) {
      std::swap(ta, tb);
      std::swap(va, vb);
    }
    if (ta < 0) return;
    Contact k;
    k.a = ta;
    k.b = tb >= 0 ? tb : -1;
    k.cushion = tb >= 0 ? -1 : -1 - tb;
    k.relativeVelocity = ToVec(vb - va);
    k.point = ToVec(p);
    sim.contacts_.push_back(k);
  }
};

// --- construction ----------------------------------------------------------------------------------

BoardSim::BoardSim(const Layout& layout) {
  Snapshot start;
  for (const PieceSpot& p : layout.pieces) {
    BodyState b;
    b.kind = Kind::Piece;
    b.color = static_cast<Color>(p.suit);
    b.pos = p.at;
    start.bodies.push_back(b);
  }
  for (const StrikerSpot& s : layout.strikers) {
    BodyState b;
    b.kind = Kind::Striker;
    b.color = PieceColors::STRIKER_COLOR;
    b.pos = s.at;
    b.baselineY = s.baselineY;
    b.solid = false;
    start.bodies.push_back(b);
  }
  Restore(start);
}

BoardSim::BoardSim(const Snapshot& state) { Restore(state); }

BoardSim::BoardSim(const BoardSim& other)
    : bodies_(other.bodies_),
      prev_(other.prev_),
      pocketed_(other.pocketed_),
      caught_(other.caught_),
      contacts_(other.contacts_),
      glidesEnded_(other.glidesEnded_),
      steps_(other.steps_),
      joined_(other.joined_) {
  Rebuild();
}

BoardSim& BoardSim::operator=(const BoardSim& other) {
  if (this == &other) return *this;
  bodies_ = other.bodies_;
  prev_ = other.prev_;
  pocketed_ = other.pocketed_;
  caught_ = other.caught_;
  contacts_ = other.contacts_;
  glidesEnded_ = other.glidesEnded_;
  steps_ = other.steps_;
  joined_ = other.joined_;
  Rebuild();
  return *this;
}

BoardSim::~BoardSim() = default;

void BoardSim::Restore(const Snapshot& state) {
  bodies_ = state.bodies;
  prev_.resize(bodies_.size());
  for (size_t i = 0; i < bodies_.size(); ++i) prev_[i] = {bodies_[i].pos, bodies_[i].angle};
  pocketed_.clear();
  caught_.clear();
  contacts_.clear();
  glidesEnded_.clear();
  Rebuild();
}

Snapshot BoardSim::TakeSnapshot() const { return Snapshot{bodies_}; }

// --- the Box2D side --------------------------------------------------------------------------------

bool BoardSim::WantsB2Body(const BodyState& b) const {
  return b.present && b.inPlay && b.solid && !b.gliding;
}

// Bodies at rest start asleep, so that a board rebuilt at rest stays exactly as it is however many
// steps pass before anything touches it (awake, Box2D would keep nudging pieces that touch). What
// moves, and what has just joined the board, starts awake.
void BoardSim::Rebuild() {
  rebuildWhenStill_ = false;
  if (!live_) live_ = std::make_unique<Live>();
  live_->Reset(*this, bodies_.size());
  for (int id = 0; id < bodyCount(); ++id) {
    const BodyState& b = body(id);
    if (!WantsB2Body(b)) continue;
    const bool joined = std::find(joined_.begin(), joined_.end(), id) != joined_.end();
    CreateB2Body(id, joined || !(b.vel == Vec2{}) || b.spin != 0);
  }
  joined_.clear();
}

void BoardSim::CreateB2Body(int id, bool awake) {
  const BodyState& s = body(id);
  const bool striker = s.kind == Kind::Striker;
  b2BodyDef bd;
  bd.awake = awake;
  bd.type = s.frozen ? b2_kinematicBody : b2_dynamicBody;
  bd.position.Set(s.pos.x, s.pos.y);
  bd.angle = s.angle;
  if (!s.frozen) {
    bd.linearVelocity.Set(s.vel.x, s.vel.y);
    bd.angularVelocity = striker ? 0.f : s.spin;
  }
  bd.linearDamping = kLinearDamping;
  bd.angularDamping = kAngularDamping;
  // Neither tunnels through a neighbour nor through the frame.
  bd.bullet = true;
  bd.fixedRotation = striker;
  bd.userData.pointer = BodyTag(id);
  b2Body* b = live_->world->CreateBody(&bd);
  b2CircleShape circle;
  circle.m_radius = RadiusOf(s.kind);
  b2FixtureDef fd;
  fd.shape = &circle;
  fd.density = striker ? kStrikerDensity : kPieceDensity;
  fd.friction = kSurfaceFriction;
  fd.restitution = kPieceRestitution;
  b->CreateFixture(&fd);
  live_->bodies[static_cast<size_t>(id)] = b;
}

void BoardSim::DestroyB2Body(int id) {
  b2Body*& b = live_->bodies[static_cast<size_t>(id)];
  if (!b) return;
  live_->world->DestroyBody(b);
  b = nullptr;
}

void BoardSim::SyncB2Body(int id) {
  const BodyState& s = body(id);
  b2Body* b = live_->bodies[static_cast<size_t>(id)];
  if (!WantsB2Body(s)) {
    DestroyB2Body(id);
    return;
  }
  if (!b) {
    CreateB2Body(id);
    rebuildWhenStill_ = true;
    joined_.push_back(id);
    return;
  }
  const b2BodyType type = s.frozen ? b2_kinematicBody : b2_dynamicBody;
  if (b->GetType() != type) b->SetType(type);
  if (s.frozen) {
    b->SetLinearVelocity(b2Vec2(0, 0));
    b->SetAngularVelocity(0);
  }
  b->SetAwake(true);
}

// --- bodies ----------------------------------------------------------------------------------------

int BoardSim::AddPiece(Color color, Vec2 at) {
  BodyState b;
  b.kind = Kind::Piece;
  b.color = color;
  b.pos = at;
  bodies_.push_back(b);
  prev_.push_back({at, 0});
  live_->bodies.push_back(nullptr);
  const int id = bodyCount() - 1;
  CreateB2Body(id);
  rebuildWhenStill_ = true;
  joined_.push_back(id);
  return id;
}

int BoardSim::AddStriker(Vec2 at, float baselineY) {
  BodyState b;
  b.kind = Kind::Striker;
  b.color = PieceColors::STRIKER_COLOR;
  b.pos = at;
  b.baselineY = baselineY;
  b.solid = false;
  bodies_.push_back(b);
  prev_.push_back({at, 0});
  live_->bodies.push_back(nullptr);
  return bodyCount() - 1;
}

void BoardSim::Remove(int id) {
  if (!Valid(id)) return;
  BodyState& b = bodies_[static_cast<size_t>(id)];
  b.present = false;
  b.gliding = false;
  b.vel = {};
  b.spin = 0;
  DestroyB2Body(id);
}

void BoardSim::SetPosition(int id, Vec2 at) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  s.pos = at;
  prev_[static_cast<size_t>(id)].pos = at;
  if (b2Body* b = live_->bodies[static_cast<size_t>(id)]) {
    b->SetTransform(b2Vec2(at.x, at.y), s.angle);
    b->SetAwake(true);
  }
}

void BoardSim::SetAngle(int id, float radians) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  s.angle = radians;
  prev_[static_cast<size_t>(id)].angle = radians;
  if (b2Body* b = live_->bodies[static_cast<size_t>(id)]) {
    b->SetTransform(b->GetPosition(), radians);
    b->SetAwake(true);
  }
}

void BoardSim::SetVelocity(int id, Vec2 v) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  if (s.frozen) return;  // held: stays at zero
  s.vel = v;
  if (b2Body* b = live_->bodies[static_cast<size_t>(id)]) {
    b->SetLinearVelocity(b2Vec2(v.x, v.y));
    b->SetAwake(true);
  }
}

void BoardSim::SetSpin(int id, float radiansPerSecond) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  // A striker never turns; a frozen body is held.
  if (s.frozen || s.kind == Kind::Striker) return;
  s.spin = radiansPerSecond;
  if (b2Body* b = live_->bodies[static_cast<size_t>(id)]) {
    b->SetAngularVelocity(radiansPerSecond);
    b->SetAwake(true);
  }
}

void BoardSim::SetInPlay(int id, bool on) {
  if (!Valid(id)) return;
  bodies_[static_cast<size_t>(id)].inPlay = on;
  SyncB2Body(id);
}

void BoardSim::SetSolid(int id, bool on) {
  if (!Valid(id)) return;
  bodies_[static_cast<size_t>(id)].solid = on;
  SyncB2Body(id);
}

void BoardSim::SetFrozen(int id, bool on) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  s.frozen = on;
  if (on) {
    s.vel = {};
    s.spin = 0;
  }
  SyncB2Body(id);
}

// --- glides ----------------------------------------------------------------------------------------

void BoardSim::Glide(int id, Vec2 target, float seconds) {
  if (!Valid(id)) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  s.gliding = true;
  s.glideTarget = target;
  s.glideSteps = 0;
  s.glideSeconds = seconds;
  // Moved by the glide alone: it arrives still.
  s.vel = {};
  s.spin = 0;
  DestroyB2Body(id);
}

void BoardSim::StopGlide(int id) {
  if (!Valid(id) || !body(id).gliding) return;
  BodyState& s = bodies_[static_cast<size_t>(id)];
  s.gliding = false;
  s.glideSteps = 0;
  SyncB2Body(id);
}

float BoardSim::GlideElapsed(int id) const {
  if (!Gliding(id)) return 0;
  return static_cast<float>(body(id).glideSteps) * kStep;
}

void BoardSim::AdvanceGlides() {
  for (int id = 0; id < bodyCount(); ++id) {
    BodyState& s = bodies_[static_cast<size_t>(id)];
    if (!s.present || !s.gliding) continue;
    ++s.glideSteps;
    // From the whole count, so that no sum of steps drifts; the margin takes the rounding of
    // steps * kStep against a duration that is a whole number of steps.
    const float elapsed = static_cast<float>(s.glideSteps) * kStep;
    if (elapsed >= s.glideSeconds - kStep * 1e-3f) {
      s.pos = s.glideTarget;
      s.gliding = false;
      s.glideSteps = 0;
      glidesEnded_.push_back(id);
      SyncB2Body(id);
    } else {
      s.pos = s.pos + (s.glideTarget - s.pos) * std::min(1.f, elapsed / s.glideSeconds);
    }
  }
}

// --- the step --------------------------------------------------------------------------------------

// The powdered board: a constant slowing, and a dead stop below the stop speed.
void BoardSim::ApplyFriction() {
  for (int id = 0; id < bodyCount(); ++id) {
    b2Body* b = live_->bodies[static_cast<size_t>(id)];
    BodyState& s = bodies_[static_cast<size_t>(id)];
    if (!b || s.frozen) continue;
    const float speed = s.vel.Length();
    if (speed == 0) continue;
    const float slower = speed - kBoardFriction * kStep;
    if (slower <= kStopSpeed) {
      s.vel = {};
      s.spin = 0;
      b->SetLinearVelocity(b2Vec2(0, 0));
      b->SetAngularVelocity(0);
    } else {
      s.vel = s.vel * (slower / speed);
      b->SetLinearVelocity(b2Vec2(s.vel.x, s.vel.y));
    }
  }
}

bool BoardSim::Still() const {
  for (const BodyState& b : bodies_)
    if (b.present && b.inPlay && !b.gliding && (!(b.vel == Vec2{}) || b.spin != 0)) return false;
  return true;
}

void BoardSim::Step() {
  ++steps_;
  caught_.clear();
  contacts_.clear();
  glidesEnded_.clear();
  if (rebuildWhenStill_ && Still()) Rebuild();
  const size_t n = bodies_.size();
  for (size_t i = 0; i < n; ++i) prev_[i] = {bodies_[i].pos, bodies_[i].angle};
  AdvanceGlides();
  ApplyFriction();

  Live& L = *live_;
  L.start.resize(n);
  for (size_t i = 0; i < n; ++i) L.start[i] = bodies_[i].pos;
  L.bends.clear();
  L.world->Step(kStep, kVelocityIterations, kPositionIterations);

  for (size_t i = 0; i < n; ++i) {
    const b2Body* b = L.bodies[i];
    if (!b) continue;
    BodyState& s = bodies_[i];
    s.pos = ToVec(b->GetPosition());
    s.angle = b->GetAngle();
    s.vel = ToVec(b->GetLinearVelocity());
    s.spin = b->GetAngularVelocity();
  }
  CatchInPockets();
  ClampStrikers();
}

// A pocket catches a body whose centre comes within the sensor's reach plus the body's radius of
// the hole's centre anywhere on its path over the step: from where it was, through every point
// where it hit something, to where it is. A fast body never skips a hole, even one it passed
// on the way into a cushion and back.
void BoardSim::CatchInPockets() {
  Live& L = *live_;
  L.catches.clear();
  for (int id = 0; id < bodyCount(); ++id) {
    if (!L.bodies[static_cast<size_t>(id)] || body(id).frozen) continue;
    const BodyState& s = body(id);
    L.path.clear();
    L.path.push_back(L.start[static_cast<size_t>(id)]);
    for (const auto& [who, at] : L.bends)
      if (who == id) L.path.push_back(at);
    L.path.push_back(s.pos);
    float total = 0;
    for (size_t i = 0; i + 1 < L.path.size(); ++i) total += Vec2::Distance(L.path[i], L.path[i + 1]);
    const float range = kPocketSensorRadius + RadiusOf(s.kind);
    float walked = 0;
    for (size_t i = 0; i + 1 < L.path.size(); ++i) {
      const float leg = Vec2::Distance(L.path[i], L.path[i + 1]);
      float best = -1;
      int pocket = -1;
      for (int p = 0; p < kPockets; ++p) {
        const float t = EntryOnLeg(L.path[i], L.path[i + 1], PocketCentre(p), range);
        if (t >= 0 && (pocket < 0 || t < best)) {
          best = t;
          pocket = p;
        }
      }
      if (pocket >= 0) {
        L.catches.push_back({total > 0 ? (walked + best * leg) / total : 0.f, id, pocket});
        break;
      }
      walked += leg;
    }
  }
  if (L.catches.empty()) return;
  std::sort(L.catches.begin(), L.catches.end(), [](const Live::Catch& a, const Live::Catch& b) {
    return a.along != b.along ? a.along < b.along : a.id < b.id;
  });
  for (const Live::Catch& c : L.catches) {
    BodyState& s = bodies_[static_cast<size_t>(c.id)];
    s.inPlay = false;
    s.solid = false;
    s.vel = {};
    s.spin = 0;
    s.pos = PocketCentre(c.pocket);
    prev_[static_cast<size_t>(c.id)] = {s.pos, s.angle};
    DestroyB2Body(c.id);
    const PocketedPiece drop{c.id, s.kind == Kind::Striker ? PieceColors::STRIKER_COLOR : s.color, c.pocket,
                             steps_};
    caught_.push_back(drop);
    pocketed_.push_back(drop);
  }
}

// A striker that barely creeps stops dead, on every copy of the board alike.
void BoardSim::ClampStrikers() {
  for (int id = 0; id < bodyCount(); ++id) {
    BodyState& s = bodies_[static_cast<size_t>(id)];
    if (!s.present || !s.inPlay || s.kind != Kind::Striker) continue;
    if (s.vel == Vec2{} || s.vel.SqrLength() > kStrikerRestSqrSpeed) continue;
    s.vel = {};
    if (b2Body* b = live_->bodies[static_cast<size_t>(id)]) b->SetLinearVelocity(b2Vec2(0, 0));
  }
}

int BoardSim::StepUntilRest(int maxSteps) {
  int n = 0;
  while (n < maxSteps && !AtRest()) {
    Step();
    ++n;
  }
  return n;
}

bool BoardSim::AtRest() const {
  for (const BodyState& b : bodies_) {
    if (!b.present) continue;
    if (b.gliding) return false;
    if (b.inPlay && !(b.vel == Vec2{})) return false;
  }
  return true;
}

void BoardSim::Shoot(const Shot& shot) {
  if (!Valid(shot.striker) || body(shot.striker).kind != Kind::Striker) return;
  BodyState& s = bodies_[static_cast<size_t>(shot.striker)];
  s.gliding = false;
  s.glideSteps = 0;
  s.pos = {shot.x, s.baselineY};
  s.solid = true;
  s.inPlay = true;
  s.frozen = false;
  s.vel = shot.velocity;
  s.spin = 0;
  pocketed_.clear();
  Rebuild();
  prev_[static_cast<size_t>(shot.striker)] = {s.pos, s.angle};
}

// --- queries ---------------------------------------------------------------------------------------

int BoardSim::BodyAt(Vec2 point) const {
  for (Kind kind : {Kind::Striker, Kind::Piece})
    for (int id = 0; id < bodyCount(); ++id) {
      const BodyState& b = body(id);
      if (!b.present || !b.inPlay || b.kind != kind) continue;
      const float r = RadiusOf(b.kind);
      if ((point - b.pos).SqrLength() <= r * r) return id;
    }
  return -1;
}

float BoardSim::Radius(int id) const {
  if (id < 0 || id >= bodyCount()) return 0;
  return RadiusOf(body(id).kind);
}

std::vector<int> BoardSim::Overlapping(Vec2 centre, float radius, bool withStrikers) const {
  std::vector<int> out;
  for (int id = 0; id < bodyCount(); ++id) {
    const BodyState& b = body(id);
    if (!b.present || !b.inPlay) continue;
    if (b.kind == Kind::Striker && !(withStrikers && b.solid)) continue;
    const float reach = radius + RadiusOf(b.kind);
    if ((centre - b.pos).SqrLength() < reach * reach) out.push_back(id);
  }
  return out;
}

bool BoardSim::TouchesCushion(Vec2 centre, float radius) const {
  return std::fabs(centre.x) + radius > kHalfWidth || std::fabs(centre.y) + radius > kHalfWidth;
}

std::uint64_t BoardSim::Hash() const {
  std::uint64_t h = kFnvOffset;
  for (const BodyState& b : bodies_) {
    h = MixBytes(h, b.present ? 1u : 0u, 1);
    h = MixBytes(h, static_cast<std::uint32_t>(b.kind), 1);
    h = MixBytes(h, static_cast<std::uint32_t>(b.color), 4);
    h = MixBytes(h, b.inPlay ? 1u : 0u, 1);
    h = MixBytes(h, b.solid ? 1u : 0u, 1);
    h = MixFloat(h, b.pos.x);
    h = MixFloat(h, b.pos.y);
    h = MixFloat(h, b.angle);
  }
  return h;
}

Pose BoardSim::Drawn(int id, float alpha) const {
  if (!Valid(id)) return {{}, 0};
  const Pose& p = prev_[static_cast<size_t>(id)];
  const BodyState& b = body(id);
  return {p.pos + (b.pos - p.pos) * alpha, p.angle + (b.angle - p.angle) * alpha};
}

}  // namespace kel::sim
