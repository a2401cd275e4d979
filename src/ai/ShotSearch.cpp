#include "ai/ShotSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace kel::ai {

using namespace kel::board;

namespace {

constexpr float kPi = 3.14159265358979f;
// The board's constant slowing, with a little on top for the drag and the losses in contacts.
constexpr float kSlowing = kBoardFriction * 1.15f;
// Share of the striker's speed along the line of centres that a struck piece leaves with.
constexpr float kTransfer = (1 + kPieceRestitution) * kStrikerMass / (kStrikerMass + kPieceMass);
// Where the striker may stand: this many places along the slider, ends included.
constexpr int kSlidePlaces = 13;

// A seeded draw that needs no library's distribution, so every build draws the same numbers.
std::uint64_t Mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
struct Draw {
  std::uint64_t state;
  float Uniform() {  // [0, 1)
    state = Mix(state);
    return static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
  }
  // Mean 0, spread 1: the sum of three uniforms, near enough to a bell and bounded.
  float Spread() { return (Uniform() + Uniform() + Uniform() - 1.5f) * 2.f; }
};
Draw DrawFor(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
  return Draw{Mix(Mix(seed ^ 0x5eed) ^ Mix(a * 0x100000001b3ull + b))};
}

float BaselineY(Side side) { return side == Side::Bottom ? -kBaselineY : kBaselineY; }
Vec2 Forward(Side side) { return {0, side == Side::Bottom ? 1.f : -1.f}; }

float SegmentDistance(Vec2 a, Vec2 b, Vec2 p) {
  const Vec2 d = b - a;
  const float dd = Vec2::Dot(d, d);
  const float t = dd > 0 ? std::clamp(Vec2::Dot(p - a, d) / dd, 0.f, 1.f) : 0.f;
  return Vec2::Distance(a + d * t, p);
}

struct Piece {
  int id;
  sim::Color color;
  Vec2 at;
};

std::vector<Piece> PiecesInPlay(const sim::Snapshot& board) {
  std::vector<Piece> out;
  for (size_t i = 0; i < board.bodies.size(); ++i) {
    const sim::BodyState& b = board.bodies[i];
    if (b.present && b.inPlay && b.kind == sim::Kind::Piece)
      out.push_back({static_cast<int>(i), b.color, b.pos});
  }
  return out;
}

bool PlaceFree(const std::vector<Piece>& pieces, Vec2 at) {
  const float reach = kStrikerRadius + kPieceRadius;
  for (const Piece& p : pieces)
    if ((p.at - at).SqrLength() < reach * reach) return false;
  return true;
}

// How many pieces (other than `skip`) stand in the way of a body of radius r going from a to b.
int Blockers(const std::vector<Piece>& pieces, Vec2 a, Vec2 b, float r, int skip) {
  int n = 0;
  for (const Piece& p : pieces)
    if (p.id != skip && SegmentDistance(a, b, p.at) < r + kPieceRadius - 0.005f) ++n;
  return n;
}

float AngleOf(Vec2 d) { return std::atan2(d.y, d.x); }
float ClampPull(float pull) { return std::clamp(pull, kMinPull, kMaxPull); }

struct Candidate {
  AiShot aim;
  float prior = 0;  // how promising the geometry looks: the better ones are simulated first
  bool safety = false;
};

// The striker's launch speed that brings a piece at `along` from the contact into a pocket
// `toPocket` away, struck at `cosCut` off the line of centres.
float PullFor(float travel, float toPocket, float cosCut) {
  const float pieceSpeed = std::sqrt(2 * kSlowing * toPocket) + 0.6f;
  const float atContact = pieceSpeed / (kTransfer * std::max(cosCut, 0.2f));
  const float launch = std::sqrt(atContact * atContact + 2 * kSlowing * travel);
  return launch / kShootingPower;
}

class Generator {
 public:
  explicit Generator(const SearchInput& in)
      : in_(in), pieces_(PiecesInPlay(in.board)), by_(BaselineY(in.side)) {
    for (int i = 0; i < kSlidePlaces; ++i)
      places_.push_back(-kSlideEndX + 2 * kSlideEndX * static_cast<float>(i) / (kSlidePlaces - 1));
  }

  std::vector<Candidate> Run() {
    const bool ownLeft = std::any_of(pieces_.begin(), pieces_.end(),
                                     [&](const Piece& p) { return p.color == in_.striker.color; });
    for (const Piece& p : pieces_) {
      // The queen may be taken whenever she is on the board; the rules judge what follows.
      const bool target = p.color == in_.striker.color || p.color == PieceColors::RED;
      if (!target) continue;
      // With own pieces left the queen is worth less than a piece that scores at once.
      const float worth = p.color == PieceColors::RED && ownLeft ? 0.8f : 1.f;
      for (int pocket = 0; pocket < sim::kPockets; ++pocket) Attack(p, pocket, worth);
    }
    Drives();
    Safeties();
    return std::move(out_);
  }

 private:
  // The piece into that pocket: straight, or banked off one of the four cushions (the pocket
  // mirrored in the line the piece's centre turns on).
  void Attack(const Piece& p, int pocket, float worth) {
    const Vec2 hole = sim::PocketCentre(pocket);
    const float wall = kHalfWidth - kPieceRadius;
    // A bank must meet the cushion clear of both pockets at its ends.
    const float clear = kPocketCentre - 2 * kPocketRadius;
    for (int bank = -1; bank < sim::kCushions; ++bank) {
      Vec2 image = hole;
      if (bank == 0 || bank == 1) image.y = 2 * (bank == 0 ? -wall : wall) - hole.y;
      if (bank == 2 || bank == 3) image.x = 2 * (bank == 2 ? -wall : wall) - hole.x;
      const Vec2 d = image - p.at;
      int blocked = 0;
      if (bank < 0) {
        blocked = Blockers(pieces_, p.at, hole, kPieceRadius, p.id);
      } else {
        const bool horizontal = bank <= 1;
        const float along = horizontal ? d.y : d.x;
        if (std::fabs(along) < 1e-4f) continue;
        const float wallAt = (bank == 0 || bank == 2) ? -wall : wall;
        const float t = (wallAt - (horizontal ? p.at.y : p.at.x)) / along;
        if (t <= 0 || t >= 1) continue;
        const Vec2 meet = p.at + d * t;
        if (std::fabs(horizontal ? meet.x : meet.y) > clear) continue;
        blocked = Blockers(pieces_, p.at, meet, kPieceRadius, p.id) +
                  Blockers(pieces_, meet, hole, kPieceRadius, p.id);
      }
      // The cushion takes speed from the piece: it must leave as if the pocket were further.
      const float toPocket = d.Length() / (bank < 0 ? 1.f : kCushionRestitution * kCushionRestitution);
      Strike(p, d.Normalized(), toPocket, blocked, worth, bank >= 0);
    }
  }

  // Sends the piece along `u` for `toPocket`: the striker from each free place on the baseline,
  // straight at the ghost or off a cushion (only straight when the piece itself is banked).
  void Strike(const Piece& p, Vec2 u, float toPocket, int pieceBlocked, float worth, bool banked) {
    const Vec2 ghost = p.at - u * (kPieceRadius + kStrikerRadius);
    std::vector<float> xs = places_;
    // The place in line with the piece and the pocket: a straight shot.
    if (std::fabs(u.y) > 1e-3f) {
      const float t = (ghost.y - by_) / u.y;
      xs.push_back(std::clamp(ghost.x - u.x * t, -kSlideEndX, kSlideEndX));
    }
    for (float x : xs) {
      const Vec2 from{x, by_};
      if (!PlaceFree(pieces_, from)) continue;
      // Straight at the ghost, or off one of the four cushions (the ghost mirrored in the line the
      // striker's centre turns on).
      for (int route = -1; route < (banked ? 0 : sim::kCushions); ++route) {
        const float wall = kHalfWidth - kStrikerRadius;
        Vec2 aimAt = ghost, bounce = ghost;
        if (route == 0 || route == 1) {
          const float y = route == 0 ? -wall : wall;
          aimAt = {ghost.x, 2 * y - ghost.y};
        } else if (route == 2 || route == 3) {
          const float x2 = route == 2 ? -wall : wall;
          aimAt = {2 * x2 - ghost.x, ghost.y};
        }
        Vec2 arrive = (ghost - from).Normalized();
        float travel = Vec2::Distance(from, ghost);
        int blocked = pieceBlocked;
        if (route >= 0) {
          // Where the path meets the wall.
          const Vec2 d = aimAt - from;
          const bool horizontal = route <= 1;
          const float wallAt = horizontal ? (route == 0 ? -wall : wall) : (route == 2 ? -wall : wall);
          const float along = horizontal ? d.y : d.x;
          if (std::fabs(along) < 1e-4f) continue;
          const float t = ((horizontal ? wallAt - from.y : wallAt - from.x)) / along;
          if (t <= 0 || t >= 1) continue;
          bounce = from + d * t;
          if (std::fabs(bounce.x) > wall || std::fabs(bounce.y) > wall) continue;
          arrive = (ghost - bounce).Normalized();
          travel = Vec2::Distance(from, bounce) + Vec2::Distance(bounce, ghost);
          blocked += Blockers(pieces_, from, bounce, kStrikerRadius, -1);
          blocked += Blockers(pieces_, bounce, ghost, kStrikerRadius, p.id);
        } else {
          blocked += Blockers(pieces_, from, ghost, kStrikerRadius, p.id);
        }
        const float cosCut = Vec2::Dot(arrive, u);
        if (cosCut < 0.3f) continue;
        const Vec2 dir = (aimAt - from).Normalized();
        const float need = PullFor(travel, toPocket, cosCut);
        if (need > kMaxPull * 1.15f) continue;
        // A cushion costs the striker speed and certainty.
        const float prior =
            worth * (cosCut * cosCut - 0.35f * static_cast<float>(blocked) - 0.05f * (travel + toPocket) -
                     (route >= 0 ? 0.3f : 0.f) - (banked ? 0.4f : 0.f));
        for (float firmer : {1.f, 1.3f}) {
          Candidate c;
          c.aim = {x, AngleOf(dir), ClampPull(need * (route >= 0 ? 1.15f : 1.f) * firmer)};
          c.prior = prior - (firmer > 1 ? 0.02f : 0.f);
          out_.push_back(c);
        }
      }
    }
  }

  // Hard into a piece of one's own or the queen, full on: the break, and a way into a cluster
  // where no line is open. Tried after the lines that look open.
  void Drives() {
    for (float x : places_) {
      const Vec2 from{x, by_};
      if (!PlaceFree(pieces_, from)) continue;
      for (const Piece& p : pieces_) {
        if (p.color != in_.striker.color && p.color != PieceColors::RED) continue;
        const float far = Vec2::Distance(p.at, from);
        for (float pull : {kMaxPull, 0.75f * kMaxPull}) {
          Candidate c;
          c.aim = {x, AngleOf(p.at - from), pull};
          c.prior = -0.5f - 0.05f * far -
                    0.1f * static_cast<float>(Blockers(pieces_, from, p.at, kStrikerRadius, p.id)) -
                    (pull < kMaxPull ? 0.01f : 0.f);
          out_.push_back(c);
        }
      }
    }
  }

  // Nothing on: a gentle shot that should pocket nothing, straight up the board or into the
  // nearest of the other side's pieces.
  void Safeties() {
    const Vec2 fwd = Forward(in_.side);
    for (float x : places_) {
      const Vec2 from{x, by_};
      if (!PlaceFree(pieces_, from)) continue;
      Candidate c;
      c.aim = {x, AngleOf(fwd), kMinPull};
      c.prior = -1.f - 0.01f * std::fabs(x);
      c.safety = true;
      out_.push_back(c);
      for (const Piece& p : pieces_) {
        if (p.color == in_.striker.color || p.color == PieceColors::RED) continue;
        const Vec2 d = (p.at - from).Normalized();
        if (Vec2::Dot(d, fwd) < 0.2f) continue;
        Candidate k;
        k.aim = {x, AngleOf(d), kMinPull};
        k.prior = -1.f - 0.1f * Vec2::Distance(p.at, from);
        k.safety = true;
        out_.push_back(k);
      }
    }
  }

  const SearchInput& in_;
  std::vector<Piece> pieces_;
  float by_;
  std::vector<float> places_;
  std::vector<Candidate> out_;
};

// What a finished shot is worth to the player who played it, and whether the turn stays.
float Value(const SearchInput& in, const rules::ShotInput& facts, bool* keeps) {
  const rules::Verdict v = rules::JudgeShot(facts);
  *keeps = false;
  float value = 10.f * static_cast<float>(v.striker.score - in.striker.score) -
                10.f * static_cast<float>(v.other.score - in.other.score);
  if (v.foul.isFoul) value -= 12.f;
  if (v.queenAcquired && !in.queenAcquired) value += 15.f;
  if (v.striker.playerPutQueen && !in.striker.playerPutQueen) value += 5.f;
  for (const rules::Action& a : v.actions)
    if (a.step == rules::Step::ContinueTurn) {
      value += 4.f;
      *keeps = !v.strikerWins.has_value();
    }
  if (v.strikerWins) value += *v.strikerWins ? 1000.f : -1000.f;
  return value;
}

AiShot Perturbed(const AiShot& aim, const SearchLevel& level, Draw& draw) {
  AiShot s = aim;
  s.angle += level.aimNoise * draw.Spread();
  s.pull = ClampPull(s.pull * (1 + level.powerNoise * draw.Spread()));
  return s;
}

}  // namespace

SearchLevel EasyLevel() { return {40, 0.05f, 0.15f, 1, true}; }
SearchLevel MediumLevel() { return {160, 0.02f, 0.07f, 1, true}; }
SearchLevel HardLevel() { return {480, 0.006f, 0.03f, 4, true, 1.f}; }

int OpenShots(const sim::Snapshot& board, Side side, PieceColors::Color own, bool withQueen) {
  const std::vector<Piece> pieces = PiecesInPlay(board);
  const float by = BaselineY(side);
  std::vector<Vec2> places;
  for (int i = 0; i < kSlidePlaces; ++i) {
    const Vec2 at{-kSlideEndX + 2 * kSlideEndX * static_cast<float>(i) / (kSlidePlaces - 1), by};
    if (PlaceFree(pieces, at)) places.push_back(at);
  }
  int open = 0;
  for (const Piece& p : pieces) {
    if (p.color != own && !(withQueen && p.color == PieceColors::RED)) continue;
    bool found = false;
    for (int pocket = 0; pocket < sim::kPockets && !found; ++pocket) {
      const Vec2 hole = sim::PocketCentre(pocket);
      const Vec2 u = (hole - p.at).Normalized();
      const Vec2 ghost = p.at - u * (kPieceRadius + kStrikerRadius);
      if (Blockers(pieces, p.at, hole, kPieceRadius, p.id) > 0) continue;
      for (const Vec2& from : places)
        if (Vec2::Dot((ghost - from).Normalized(), u) >= 0.5f &&
            Blockers(pieces, from, ghost, kStrikerRadius, p.id) == 0) {
          found = true;
          break;
        }
    }
    if (found) ++open;
  }
  return open;
}

int StrikerOf(const sim::Snapshot& board, Side side) {
  for (size_t i = 0; i < board.bodies.size(); ++i) {
    const sim::BodyState& b = board.bodies[i];
    if (b.present && b.kind == sim::Kind::Striker && (b.baselineY < 0) == (side == Side::Bottom))
      return static_cast<int>(i);
  }
  return -1;
}

sim::Shot ToShot(const AiShot& s, int striker) {
  const float speed = s.pull * kShootingPower;
  return {striker, s.x, {std::cos(s.angle) * speed, std::sin(s.angle) * speed}};
}

bool WithinLimits(const sim::Snapshot& board, Side side, const AiShot& s) {
  if (!std::isfinite(s.x) || !std::isfinite(s.angle) || !std::isfinite(s.pull)) return false;
  if (std::fabs(s.x) > kSlideEndX || s.pull <= kArmPull || s.pull > kMaxPull) return false;
  return PlaceFree(PiecesInPlay(board), {s.x, BaselineY(side)});
}

rules::ShotInput FactsAfter(const SearchInput& input, const sim::BoardSim& after) {
  rules::ShotInput facts;
  for (const PocketedPiece& p : after.pocketed()) facts.shot.push_back(p.color);
  for (const Piece& p : PiecesInPlay(input.board)) facts.onBoard.Add(p.color);
  facts.striker = input.striker;
  facts.other = input.other;
  facts.queenAcquired = input.queenAcquired;
  facts.winscore = input.winscore;
  facts.strikerTestedFirst = input.strikerTestedFirst;
  return facts;
}

SearchResult FindShot(const SearchInput& input, const SearchLevel& level, std::uint64_t seed, int threads) {
  SearchResult result;
  const int striker = StrikerOf(input.board, input.side);
  std::vector<Candidate> all = Generator(input).Run();
  if (striker < 0 || all.empty()) {
    // No striker to play or nowhere to stand: the first free place, straight up, gently.
    const std::vector<Piece> pieces = PiecesInPlay(input.board);
    for (int i = 0; i <= 200; ++i) {
      const float x = (i % 2 ? -1.f : 1.f) * kSlideEndX * static_cast<float>((i + 1) / 2) / 100.f;
      if (PlaceFree(pieces, {x, BaselineY(input.side)})) {
        result.aimed = result.shot = {x, AngleOf(Forward(input.side)), kMinPull};
        break;
      }
    }
    return result;
  }

  const int samples = std::clamp(level.samples, 1, std::max(level.budget, 1));
  const int room = std::max(level.budget / samples, 1);
  // The most promising attacks, and a few safeties kept aside so that there is always a shot that
  // gives nothing away. stable_sort keeps equal priors in the order they were made.
  std::stable_sort(all.begin(), all.end(),
                   [](const Candidate& a, const Candidate& b) { return a.prior > b.prior; });
  std::vector<Candidate> attacks, safeties;
  for (const Candidate& c : all) (c.safety ? safeties : attacks).push_back(c);
  const int safeRoom = std::min(static_cast<int>(safeties.size()), std::max(1, room / 8));
  const int attackRoom = std::min(static_cast<int>(attacks.size()), room - safeRoom);
  std::vector<Candidate> chosen(attacks.begin(), attacks.begin() + attackRoom);
  const int extraSafe = std::min(static_cast<int>(safeties.size()), room - attackRoom);
  chosen.insert(chosen.end(), safeties.begin(), safeties.begin() + extraSafe);

  const int tasks = static_cast<int>(chosen.size()) * samples;
  std::vector<float> values(static_cast<size_t>(tasks), 0.f);
  std::atomic<int> next{0}, played{0};
  auto work = [&] {
    sim::BoardSim board(input.board);
    for (int t = next.fetch_add(1); t < tasks; t = next.fetch_add(1)) {
      const int c = t / samples, k = t % samples;
      AiShot s = chosen[static_cast<size_t>(c)].aim;
      if (k > 0) {
        Draw draw = DrawFor(seed, static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(k));
        s = Perturbed(s, level, draw);
      }
      board.Restore(input.board);
      board.Shoot(ToShot(s, striker));
      board.StepUntilRest();
      played.fetch_add(1);
      bool keeps = false;
      float value = Value(input, FactsAfter(input, board), &keeps);
      if (keeps && level.positionWeight > 0) {
        const int open = OpenShots(board.TakeSnapshot(), input.side, input.striker.color, true);
        value += level.positionWeight * static_cast<float>(std::min(open, 3));
      }
      values[static_cast<size_t>(t)] = value;
    }
  };
  const int workers = std::clamp(threads, 1, std::max(tasks, 1));
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (int i = 0; i < workers; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }

  // The best mean over the samples; a tie goes to the earlier candidate.
  int best = 0;
  float bestValue = -1e30f;
  for (int c = 0; c < static_cast<int>(chosen.size()); ++c) {
    float sum = 0;
    for (int k = 0; k < samples; ++k) sum += values[static_cast<size_t>(c * samples + k)];
    const float mean = sum / static_cast<float>(samples);
    if (mean > bestValue) {
      bestValue = mean;
      best = c;
    }
  }
  result.aimed = chosen[static_cast<size_t>(best)].aim;
  result.score = bestValue;
  result.candidates = static_cast<int>(chosen.size());
  result.simulations = played.load();
  result.shot = result.aimed;
  if (level.playNoise && (level.aimNoise > 0 || level.powerNoise > 0)) {
    Draw draw = DrawFor(seed, ~0ull, 0);
    result.shot = Perturbed(result.aimed, level, draw);
  }
  return result;
}

}  // namespace kel::ai
