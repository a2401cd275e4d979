#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "match/OfflineGameManager.h"
#include "match/PuckColor.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardEdge.h"
#include "mechanics/BoardView.h"
#include "mechanics/HoleHandler.h"
#include "mechanics/PuckAnimator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/engine/Engine.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "scenes/SoundRecipes.h"
#include "shell/AudioManager.h"
#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"

using namespace eng;
using kel::BoardBody;
using kel::board::kBoardFriction;
using kel::board::kHalfWidth;
using kel::board::kLinearDamping;
using kel::board::kPieceRadius;
using kel::board::kPocketCentre;
using kel::sim::kStep;

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kBottom = 0, kRight = 3;  // the board's cushions
constexpr float kP = kPocketCentre;     // |x| = |y| of every pocket

// A bare board: the board's simulation, a recording sound system, an in-memory store.
struct BoardTest : ::testing::Test {
  Engine e;
  AudioSystem* audio = nullptr;
  kel::BoardView* view = nullptr;

  void SetUp() override {
    e.MakeCurrent();
    Prefs::Install(std::make_unique<MemoryPrefsStore>());
    audio = &e.AddSubsystem<AudioSystem>(std::make_unique<SilentAudioBackend>());
    view = e.CreateObject("Board")->AddComponent<kel::BoardView>();
  }
  void TearDown() override { Prefs::Install(nullptr); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
  // One board step each.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) e.Frame(Engine::kFixedStep);
  }

  // Sounds started on the object of that name, in order.
  std::vector<SoundEvent> PlayedBy(const std::string& source) const {
    std::vector<SoundEvent> out;
    for (const SoundEvent& ev : audio->Events())
      if (ev.kind == SoundEvent::Play && ev.source == source) out.push_back(ev);
    return out;
  }

  // A piece as the board's templates make one: its body on the board, sprite, its own sound and
  // moves.
  GameObject* Piece(const std::string& name, Vec2 at, kel::PuckColor::Color suit = kel::PuckColor::WHITE) {
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->tag = "Puck";
    o->AddComponent<kel::PuckColor>()->suit = suit;
    o->transform.localPosition = {at.x, at.y, 0};
    o->transform.SetScale(0.45f);
    o->AddComponent<BoardBody>()->kind = kel::sim::Kind::Piece;
    o->AddComponent<SpriteRenderer>()->color = Color::Hex(0x808080);
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::PIECE_CLICK);
    o->AddComponent<kel::PuckAnimator>();
    e.EndBuild();
    return o;
  }

  // The sound of one of the board's cushions. Made before the first frame: the board finds its
  // parts when it starts.
  GameObject* Cushion(int side, const std::string& name = "Cushion") {
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::CUSHION);
    o->AddComponent<kel::BoardEdge>()->cushion = side;
    e.EndBuild();
    return o;
  }

  static BoardBody* Body(GameObject* o) { return o->GetComponent<BoardBody>(); }

  // Steps until `source` starts a sound, at most `maxSteps`; returns the speed `body` had just
  // before that step.
  float StepUntilPlayed(const std::string& source, BoardBody* body, int maxSteps) {
    const size_t before = PlayedBy(source).size();
    float speed = body->velocity().Length();
    for (int i = 0; i < maxSteps && PlayedBy(source).size() == before; ++i) {
      speed = body->velocity().Length();
      Steps(1);
    }
    return speed;
  }

  // The contact the board reported in the last step between two bodies, or of a body with a
  // cushion.
  const kel::sim::Contact* ContactOf(int a, int b) const {
    for (const kel::sim::Contact& c : view->sim.contactsLastStep())
      if (c.a == std::min(a, b) && c.b == std::max(a, b)) return &c;
    return nullptr;
  }
  const kel::sim::Contact* CushionContactOf(int a, int cushion) const {
    for (const kel::sim::Contact& c : view->sim.contactsLastStep())
      if (c.a == a && c.b < 0 && c.cushion == cushion) return &c;
    return nullptr;
  }
};

// The approach speed is the speed at the hit, less what a step's friction and drag can take.
float StepLoss(float speed) { return kBoardFriction * kStep + speed * kLinearDamping * kStep + 1e-3f; }

// ---- HoleHandler ----

constexpr Color kInPocket{0.3f, 0.3f, 0.3f, 1};
constexpr Vec3 kCatchOffset{0.02f, -0.01f, 0};  // child 1, a little off the pocket's own centre

struct PocketTest : BoardTest {
  kel::OfflineGameManager* match = nullptr;

  // A pocket as the board has them: the board's pocket `index` (at its corner), its sound,
  // child 0 the hole and child 1 the catch point. Made before the first frame.
  GameObject* Pocket(const std::string& name, int index) {
    const Vec2 at = kel::sim::PocketCentre(index);
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->transform.localPosition = {at.x, at.y, 0};
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::POCKET);
    auto* hole = o->AddComponent<kel::HoleHandler>();
    hole->pocket = index;
    hole->delected = kInPocket;
    e.CreateObject("Hole", o);
    e.CreateObject("Center", o)->transform.localPosition = kCatchOffset;
    e.EndBuild();
    return o;
  }

  GameObject* Striker(const std::string& name, Vec2 at) {
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->tag = "Player";
    o->transform.localPosition = {at.x, at.y, 0};
    o->transform.SetScale(0.4f);
    auto* body = o->AddComponent<BoardBody>();  // placing state
    body->kind = kel::sim::Kind::Striker;
    body->baselineY = -kel::board::kBaselineY;
    o->AddComponent<SpriteRenderer>();
    e.EndBuild();
    return o;
  }

  // The match controller installs itself as the board's host when it wakes.
  void Match() {
    e.BeginBuild();
    match = e.CreateObject("OfflineGameManager")->AddComponent<kel::OfflineGameManager>();
    e.EndBuild();
  }

  static bool Solid(GameObject* o) { return Body(o)->inPlay() && Body(o)->solid(); }
};

TEST_F(PocketTest, PieceIsCaughtOnceParkedAndReported) {
  Prefs::SetInt(kel::keys::AUDIO, 0);  // the pocket does not ask
  Match();
  GameObject* pocket = Pocket("Pocket", 3);
  GameObject* piece = Piece("Piece", {kP - 0.6f, kP}, kel::PuckColor::BLACK);
  piece->GetComponent<SpriteRenderer>()->color = Color::White();
  Frames(1);
  auto* body = Body(piece);
  body->SetVelocity({3, 0});
  Steps(100);  // long after it fell

  ASSERT_EQ(match->goaledColors.size(), 1u);
  EXPECT_EQ(match->goaledColors[0].piece.get(), piece);
  EXPECT_EQ(match->goaledColors[0].color, kel::PuckColor::BLACK);
  auto sounds = PlayedBy("Pocket");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].clip, kel::board_sounds::POCKET);

  Vec3 centre = pocket->transform.position() + kCatchOffset;
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), centre), 0, 1e-5f);
  EXPECT_NEAR(piece->transform.localScale.x, 0.40f, 1e-6f);
  EXPECT_NEAR(piece->transform.localScale.y, 0.40f, 1e-6f);
  EXPECT_EQ(piece->transform.localScale.z, 0);
  // No position lock any more: a caught piece is out of play and still, held by the board at the
  // hole's centre.
  EXPECT_EQ(body->velocity(), Vec2(0, 0));
  EXPECT_EQ(body->position().xy(), kel::sim::PocketCentre(3));
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, kInPocket);
  EXPECT_FALSE(body->solid());
  EXPECT_FALSE(body->inPlay());
}

TEST_F(PocketTest, StrikerBeingPlacedIsNeverCaughtButASolidOneIs) {
  Match();
  Pocket("Pocket", 0);
  // Lying right across the pocket in its placing state.
  GameObject* striker = Striker("Striker", {-2.38f, -2.39f});
  Steps(100);
  EXPECT_TRUE(match->goaledColors.empty());
  EXPECT_TRUE(PlayedBy("Pocket").empty());
  EXPECT_EQ(striker->transform.position(), Vec3(-2.38f, -2.39f, 0));
  EXPECT_EQ(striker->transform.localScale, Vec3(0.4f, 0.4f, 0.4f));

  Body(striker)->SetSolid(true);  // shot
  Steps(3);
  ASSERT_EQ(match->goaledColors.size(), 1u);
  EXPECT_EQ(match->goaledColors[0].piece.get(), striker);
  EXPECT_EQ(match->goaledColors[0].color, kel::PuckColor::STRIKER_COLOR);
  EXPECT_FALSE(Solid(striker));
  EXPECT_NEAR(striker->transform.localScale.x, 0.35f, 1e-6f);
}

TEST_F(PocketTest, FastPieceIsCaughtWhenItsCentrePassesOverTheHole) {
  struct Case {
    float offset;  // how far from the hole's centre the piece's path runs
    bool caught;
  };
  // At 30 units/s a step moves 0.6: the piece runs along the bottom cushion into the corner, and
  // the step that takes it over the pocket ends after it came back off the left cushion. No step
  // ends with the piece over the pocket; only its path within the step crosses it. The hole's
  // reach is 0.153.
  const Case cases[] = {{0.0f, true}, {0.1f, true}, {0.14f, true}, {0.2f, false}, {0.3f, false}};
  GameObject* pocket = Pocket("Pocket", 0);
  const float reach = kel::board::kPocketSensorRadius + kPieceRadius;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Match();
    GameObject* piece = Piece("Fast", {-kP + 0.9f, -kP + c.offset});
    Frames(1);
    Body(piece)->SetVelocity({-30, 0});
    for (int i = 0; i < 6; ++i) {
      Steps(1);
      // The path along x is the same in every case: where it ends, it is never over the hole.
      if (!c.caught) {
        EXPECT_GT(std::fabs(Body(piece)->position().x + kP), reach) << "step " << i;
      }
    }
    EXPECT_EQ(match->goaledColors.size(), c.caught ? 1u : 0u);
    if (c.caught) {
      EXPECT_NEAR(Vec3::Distance(piece->transform.position(), pocket->transform.position() + kCatchOffset), 0,
                  1e-5f);
    } else {
      EXPECT_GT(Body(piece)->velocity().x, 0) << "came back off the cushion past the pocket";
      EXPECT_GT(piece->transform.position().x, -kP + 0.5f);
    }
    for (GameObject* o : {piece, match->gameObject()}) e.Destroy(o);
    Frames(1);
  }
}

TEST_F(PocketTest, TwoObjectsFallingInOneStepAreBothReported) {
  Match();
  Pocket("Pocket", 0);
  // One along each cushion into the corner, mirror images of each other, running a little
  // cushion-side of the hole's centre so that they never touch.
  GameObject* a = Piece("A", {-kP + 0.5f, -kP - 0.03f}, kel::PuckColor::WHITE);
  GameObject* b = Piece("B", {-kP - 0.03f, -kP + 0.5f}, kel::PuckColor::RED);
  Frames(1);
  Body(a)->SetVelocity({-5, 0});
  Body(b)->SetVelocity({0, -5});
  Steps(10);
  ASSERT_EQ(match->goaledColors.size(), 2u);
  std::vector<GameObject*> pieces{match->goaledColors[0].piece.get(), match->goaledColors[1].piece.get()};
  EXPECT_TRUE((pieces == std::vector<GameObject*>{a, b}) || (pieces == std::vector<GameObject*>{b, a}));
  for (auto& g : match->goaledColors)
    EXPECT_EQ(g.color, g.piece.get() == a ? kel::PuckColor::WHITE : kel::PuckColor::RED);
  const auto& drops = view->sim.pocketed();
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[0].step, drops[1].step) << "both fell in one step";
}

TEST_F(PocketTest, WithoutAControllerTheObjectIsStillParked) {
  GameObject* pocket = Pocket("Pocket", 0);
  GameObject* piece = Piece("Piece", {-kP + 0.5f, -kP});
  Frames(1);
  Body(piece)->SetVelocity({-5, 0});
  Steps(10);
  EXPECT_FALSE(Solid(piece));
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), pocket->transform.position() + kCatchOffset), 0,
              1e-5f);
  EXPECT_EQ(PlayedBy("Pocket").size(), 1u);
}

// ---- BoardEdge ----

TEST_F(BoardTest, CushionVolumeIsRelativeSpeedOverTenAtMostOne) {
  Cushion(kRight);
  // A short run to the right cushion, so that the board's friction leaves even the slowest piece
  // most of its speed. Launch speeds on both sides of the cap at the hit.
  const float speeds[] = {1, 2.5f, 5, 9.5f, 10.5f, 14, 30};
  for (float speed : speeds) {
    SCOPED_TRACE(speed);
    std::string name = "Piece" + std::to_string(int(speed * 10));
    GameObject* piece = Piece(name, {kHalfWidth - kPieceRadius - 0.05f, 0});
    Frames(1);
    BoardBody* body = Body(piece);
    body->SetVelocity({speed, 0});
    const size_t before = PlayedBy("Cushion").size();
    const float approach = StepUntilPlayed("Cushion", body, 20);
    auto played = PlayedBy("Cushion");
    ASSERT_EQ(played.size(), before + 1);
    const kel::sim::Contact* hit = CushionContactOf(body->id(), kRight);
    ASSERT_NE(hit, nullptr);
    const float impact = hit->relativeVelocity.Length();
    EXPECT_NEAR(impact, approach, StepLoss(approach));
    EXPECT_EQ(played.back().clip, kel::board_sounds::CUSHION);
    EXPECT_NEAR(played.back().volume, std::min(impact / 10.f, 1.f), 1e-6f);
    if (impact >= 10) {
      EXPECT_EQ(played.back().volume, 1.f);
    }
    Steps(5);
    EXPECT_EQ(PlayedBy("Cushion").size(), before + 1) << "one hit, one sound";
    // The piece hit nothing with a body of its own: its click stays silent.
    EXPECT_TRUE(PlayedBy(name).empty());
    e.Destroy(piece);
    Frames(1);
  }
}

TEST_F(BoardTest, CushionStaysSilentAllSceneWhenSoundWasOffAtItsStart) {
  Prefs::SetInt(kel::keys::AUDIO, 0);
  GameObject* piece = Piece("Piece", {kHalfWidth - 1, 0});
  Cushion(kRight);
  Frames(1);
  Prefs::SetInt(kel::keys::AUDIO, 1);  // turned on mid-scene: the board keeps what it read
  Body(piece)->SetVelocity({6, 0});
  Steps(40);
  EXPECT_LT(Body(piece)->velocity().x, 0) << "the piece never reached the cushion";
  EXPECT_TRUE(PlayedBy("Cushion").empty());
}

// Only a solid body on the board meets a cushion: a striker gliding out through the frame to its
// rest point and back is not heard. What the board hands over is sounded by its speed.
TEST_F(BoardTest, CushionHearsOnlySolidBodiesAndSoundsWhatIsHandedOver) {
  GameObject* cushion = Cushion(kBottom);
  e.BeginBuild();
  GameObject* striker = e.CreateObject("Striker");
  striker->transform.localPosition = {0, -kel::board::kBaselineY, 0};
  auto* body = striker->AddComponent<BoardBody>();
  body->kind = kel::sim::Kind::Striker;
  body->baselineY = -kel::board::kBaselineY;
  e.EndBuild();
  Frames(1);
  body->Glide({0, -kel::board::kRestDistance, 0});
  Steps(60);
  ASSERT_FLOAT_EQ(body->position().y, -kel::board::kRestDistance);
  body->Glide({0, -kel::board::kBaselineY, 0});
  Steps(60);
  ASSERT_FLOAT_EQ(body->position().y, -kel::board::kBaselineY);
  EXPECT_TRUE(PlayedBy("Cushion").empty());

  auto* edge = cushion->GetComponent<kel::BoardEdge>();
  edge->Rebound({-6, 0});
  ASSERT_EQ(PlayedBy("Cushion").size(), 1u);
  EXPECT_NEAR(PlayedBy("Cushion")[0].volume, 0.6f, 1e-6f);
}

TEST_F(BoardTest, PiecesClickOnEachOtherAtTheCushionsVolumeRule) {
  GameObject* a = Piece("A", {-0.5f, 0});
  GameObject* b = Piece("B", {0, 0});
  Frames(1);
  Body(a)->SetVelocity({4, 0});
  const float approach = StepUntilPlayed("A", Body(a), 20);
  const kel::sim::Contact* hit = ContactOf(Body(a)->id(), Body(b)->id());
  ASSERT_NE(hit, nullptr);
  const float impact = hit->relativeVelocity.Length();
  EXPECT_NEAR(impact, approach, StepLoss(approach));  // B stood still
  Steps(20);
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    auto played = PlayedBy(name);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, kel::board_sounds::PIECE_CLICK);
    EXPECT_NEAR(played[0].volume, std::min(impact / 10.f, 1.f), 1e-6f);
  }
  EXPECT_GT(impact, 3) << "a real knock, well over the quietest click";
  EXPECT_GT(Body(b)->velocity().x, 1);
}

TEST_F(BoardTest, PiecesMadeWithSoundOffNeverClick) {
  Prefs::SetInt(kel::keys::AUDIO, 0);
  GameObject* a = Piece("A", {-0.5f, 0});
  GameObject* b = Piece("B", {0, 0});
  Prefs::SetInt(kel::keys::AUDIO, 1);
  Frames(1);
  Body(a)->SetVelocity({4, 0});
  Steps(20);
  EXPECT_GT(Body(b)->velocity().x, 1) << "they met";
  EXPECT_TRUE(PlayedBy("A").empty());
  EXPECT_TRUE(PlayedBy("B").empty());
}

// ---- PuckAnimator ----

// Where a glide puts a body after `ticks` ticks of `tick` seconds: each covers
// min(1, elapsed / 1 s) of what is left.
Vec3 GlideAfter(Vec3 from, Vec3 to, int ticks, float tick) {
  double x = from.x, y = from.y, elapsed = 0;
  for (int i = 0; i < ticks; ++i) {
    elapsed += tick;
    double k = std::min(1.0, elapsed);
    x += (to.x - x) * k;
    y += (to.y - y) * k;
  }
  return {float(x), float(y), 0};
}

TEST_F(BoardTest, ReturnedPieceGlidesToTheCentreUntouchableAndTurnsSolidOnArrival) {
  kel::MakeAudioManager(e);
  GameObject* piece = Piece("Returned", {1.5f, -1.741f});
  // Right on its way, at rest: a solid glider would knock it away.
  GameObject* bystander = Piece("Bystander", {0.6f, -0.7f});
  BoardBody* body = Body(piece);
  auto* anim = piece->GetComponent<kel::PuckAnimator>();
  piece->transform.SetScale(0.4f);
  piece->GetComponent<SpriteRenderer>()->color = Color::Hex(0x555555);
  Frames(1);

  anim->AnimatePuck({0, 0, 0});
  const int from = view->sim.stepCount();
  ASSERT_EQ(PlayedBy("AudioManager").size(), 1u);
  EXPECT_EQ(PlayedBy("AudioManager")[0].clip, kel::AudioManager::PLAY_STRIKER_DRAG);
  EXPECT_EQ(piece->transform.localScale, Vec3(0.45f, 0.45f, 0.45f));
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, Color::White());

  // The glide is the board's, one stretch per step; the piece is drawn between the last two.
  const Vec3 start{1.5f, -1.741f, 0};
  auto expectOnTheGlide = [&] {
    const int n = view->sim.stepCount() - from;
    EXPECT_NEAR(Vec3::Distance(body->position(), GlideAfter(start, {}, n, kStep)), 0, 1e-4f);
    const float alpha = std::clamp(float((e.time() - e.fixedTime()) / kStep), 0.f, 1.f);
    const Vec3 before = GlideAfter(start, {}, n - 1, kStep), last = GlideAfter(start, {}, n, kStep);
    EXPECT_NEAR(Vec3::Distance(piece->transform.position(), before + (last - before) * alpha), 0, 1e-4f);
  };
  Frames(10);
  expectOnTheGlide();
  Frames(20);  // 0.5 s
  expectOnTheGlide();

  // Out of play, so not solid, until the board's glide ends on its 50th step (1 s); the frame
  // that ran that step turns it solid.
  while (view->sim.stepCount() - from < 50) {
    EXPECT_FALSE(body->inPlay()) << "step " << view->sim.stepCount() - from;
    EXPECT_FALSE(body->solid()) << "step " << view->sim.stepCount() - from;
    Frames(1);
  }
  EXPECT_EQ(view->sim.stepCount() - from, 50);
  EXPECT_TRUE(body->inPlay());
  EXPECT_TRUE(body->solid());
  EXPECT_EQ(body->position(), Vec3(0, 0, 0));
  EXPECT_FALSE(anim->animateStriker);
  Frames(2);
  EXPECT_EQ(piece->transform.position(), Vec3(0, 0, 0));
  EXPECT_EQ(bystander->transform.position(), Vec3(0.6f, -0.7f, 0));
  EXPECT_EQ(Body(bystander)->position(), Vec3(0.6f, -0.7f, 0));
  EXPECT_FALSE(view->sim.body(body->id()).frozen);
}

TEST_F(BoardTest, ReturnedPieceThawsAFrozenBody) {
  GameObject* piece = Piece("Caught", {kP, kP});
  BoardBody* body = Body(piece);
  Steps(1);  // the board catches it
  ASSERT_FALSE(body->inPlay());
  body->SetFrozen(true);
  piece->GetComponent<kel::PuckAnimator>()->AnimatePuck({0, 0, 0});
  Frames(65);
  EXPECT_FALSE(view->sim.body(body->id()).frozen);
  EXPECT_TRUE(body->inPlay());
  EXPECT_TRUE(body->solid());
  // Solid again: a piece sent at it bounces off.
  GameObject* hitter = Piece("Hitter", {-0.5f, 0});
  Frames(1);
  Body(hitter)->SetVelocity({4, 0});
  Steps(20);
  EXPECT_GT(body->velocity().x, 1);
}

TEST_F(BoardTest, CreditedPieceFliesToItsBadgeAndIsRemovedAfterTheSecond) {
  GameObject* piece = Piece("Credited", {-kP, kP});
  piece->GetComponent<SpriteRenderer>()->color = Color::Hex(0x555555);
  Ref<GameObject> alive(piece);
  Steps(1);  // the board catches it: off the board, the flight is the piece's own
  ASSERT_FALSE(Body(piece)->inPlay());
  piece->GetComponent<kel::PuckAnimator>()->AnimatePuckToScore({-1, 4, 0});
  EXPECT_EQ(piece->transform.localScale, Vec3(0.6f, 0.6f, 0.6f));
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, Color::White());
  Frames(10);
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), GlideAfter({-kP, kP, 0}, {-1, 4, 0}, 10, kFrame)),
              0, 1e-4f);
  Frames(50);
  ASSERT_TRUE(alive) << "removed before the second was up";
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), {-1, 4, 0}), 0, 1e-5f);
  Frames(2);
  EXPECT_FALSE(alive);
}

TEST_F(BoardTest, QueenCopyFliesToTheBadgeOnTheBoardPlane) {
  // The queen's display copy, as the scenes make it: a picture with its moves, off the board.
  e.BeginBuild();
  GameObject* queen = e.CreateObject("queenPuck");
  queen->transform.localPosition = {0.5f, 0.5f, 0};
  queen->AddComponent<kel::PuckColor>()->suit = kel::PuckColor::RED;
  queen->AddComponent<SpriteRenderer>();
  auto* anim = queen->AddComponent<kel::PuckAnimator>();
  e.EndBuild();
  Frames(1);
  anim->AnimateQueen({3, -4, 7});
  EXPECT_EQ(anim->queenend, Vec3(3, -4, 0));
  Frames(62);
  EXPECT_FALSE(anim->animateQueenPuck);
  EXPECT_NEAR(Vec3::Distance(queen->transform.position(), {3, -4, 0}), 0, 1e-5f);
  queen->transform.SetPosition({1, 1, 0});
  Frames(1);
  EXPECT_EQ(queen->transform.position(), Vec3(1, 1, 0)) << "the finished move still holds the copy";
}

}  // namespace
