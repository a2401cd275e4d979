#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "match/OfflineGameManager.h"
#include "match/PuckColor.h"
#include "mechanics/BoardEdge.h"
#include "mechanics/HoleHandler.h"
#include "mechanics/PuckAnimator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "scenes/SoundRecipes.h"
#include "sim/BoardTunables.h"
#include "shell/AudioManager.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr float kPieceRadius = 0.110f / 0.45f;  // collider radius that is 0.110 at the resting scale

// A bare board: physics without gravity, a recording sound system, an in-memory store.
struct BoardTest : ::testing::Test {
  Engine e;
  AudioSystem* audio = nullptr;

  void SetUp() override {
    e.MakeCurrent();
    Prefs::Install(std::make_unique<MemoryPrefsStore>());
    e.AddSubsystem<PhysicsWorld>();
    audio = &e.AddSubsystem<AudioSystem>(std::make_unique<SilentAudioBackend>());
  }
  void TearDown() override { Prefs::Install(nullptr); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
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

  // A piece as the board's templates make one: body, circle, sprite, its own sound and moves.
  GameObject* Piece(const std::string& name, Vec2 at, kel::PuckColor::Color suit = kel::PuckColor::WHITE) {
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->tag = "Puck";
    o->AddComponent<kel::PuckColor>()->suit = suit;
    o->transform.localPosition = {at.x, at.y, 0};
    o->transform.SetScale(0.45f);
    auto* body = o->AddComponent<Rigidbody2D>();
    body->SetGravityScale(0);
    body->SetBullet(true);
    auto* c = o->AddComponent<CircleCollider2D>(kPieceRadius);
    c->SetBounciness(0.9f);
    c->SetFriction(0);
    o->AddComponent<SpriteRenderer>()->color = Color::Hex(0x808080);
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::PIECE_CLICK);
    o->AddComponent<kel::PuckAnimator>();
    e.EndBuild();
    return o;
  }

  // A thick cushion whose face is the line x = faceX, facing -x.
  GameObject* Cushion(float faceX) {
    e.BeginBuild();
    auto* o = e.CreateObject("Cushion");
    o->transform.localPosition = {faceX + 1.5f, 0, 0};
    o->AddComponent<BoxCollider2D>(Vec2{3, 10});
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::CUSHION);
    o->AddComponent<kel::BoardEdge>();
    e.EndBuild();
    return o;
  }
};

// ---- HoleHandler ----

constexpr Color kInPocket{0.3f, 0.3f, 0.3f, 1};
constexpr Vec3 kCatchOffset{0.02f, -0.01f, 0};  // child 1, a little off the pocket's own centre

struct PocketTest : BoardTest {
  kel::OfflineGameManager* match = nullptr;

  // A pocket as the board has them: the trigger that drops an object once its centre is over the
  // hole, its sound, child 0 the hole and child 1 the catch point.
  GameObject* Pocket(const std::string& name, Vec2 at) {
    e.BeginBuild();
    auto* o = e.CreateObject(name);
    o->transform.localPosition = {at.x, at.y, 0};
    o->AddComponent<CircleCollider2D>(kel::board::kPocketSensorRadius)->SetTrigger(true);
    o->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::POCKET);
    o->AddComponent<kel::HoleHandler>()->delected = kInPocket;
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
    auto* body = o->AddComponent<Rigidbody2D>();
    body->SetGravityScale(0);
    body->SetBullet(true);
    body->SetConstraints(RigidbodyConstraints2D::FreezeRotation);
    o->AddComponent<CircleCollider2D>(0.142f / 0.4f)->SetTrigger(true);  // placing state
    o->AddComponent<SpriteRenderer>();
    e.EndBuild();
    return o;
  }

  void Match() {
    e.BeginBuild();
    match = e.CreateObject("OfflineGameManager")->AddComponent<kel::OfflineGameManager>();
    e.EndBuild();
  }

  static bool Solid(GameObject* o) {
    auto* c = o->GetComponent<CircleCollider2D>();
    return c->enabled() && !c->isTrigger();
  }
};

TEST_F(PocketTest, PieceIsCaughtOnceParkedAndReported) {
  Prefs::SetInt(kel::keys::AUDIO, 0);  // the pocket does not ask
  Match();
  GameObject* pocket = Pocket("Pocket", {2.397f, 2.397f});
  GameObject* piece = Piece("Piece", {1.8f, 2.397f}, kel::PuckColor::BLACK);
  piece->GetComponent<SpriteRenderer>()->color = Color::White();
  Frames(1);
  auto* body = piece->GetComponent<Rigidbody2D>();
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
  EXPECT_EQ(body->velocity(), Vec2(0, 0));
  EXPECT_EQ(body->constraints(), RigidbodyConstraints2D::FreezePosition);  // rotation stays free
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, kInPocket);
  auto* collider = piece->GetComponent<CircleCollider2D>();
  EXPECT_TRUE(collider->isTrigger());
  EXPECT_FALSE(collider->enabled());
}

TEST_F(PocketTest, StrikerBeingPlacedIsNeverCaughtButASolidOneIs) {
  Match();
  Pocket("Pocket", {-2.397f, -2.397f});
  // Lying right across the pocket in its placing state.
  GameObject* striker = Striker("Striker", {-2.38f, -2.39f});
  Steps(100);
  EXPECT_TRUE(match->goaledColors.empty());
  EXPECT_TRUE(PlayedBy("Pocket").empty());
  EXPECT_EQ(striker->transform.position(), Vec3(-2.38f, -2.39f, 0));
  EXPECT_EQ(striker->transform.localScale, Vec3(0.4f, 0.4f, 0.4f));

  striker->GetComponent<CircleCollider2D>()->SetTrigger(false);  // shot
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
  // At 30 units/s a step moves 0.6: no step ends with the piece over the pocket, only the path
  // between two steps crosses it. The hole's radius is 0.153.
  const Case cases[] = {{0.0f, true}, {0.1f, true}, {0.14f, true}, {0.2f, false}, {0.3f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Match();
    GameObject* pocket = Pocket("Pocket", {0, 0});
    GameObject* piece = Piece("Fast", {-1.03f, c.offset});
    Frames(1);
    piece->GetComponent<Rigidbody2D>()->SetVelocity({30, 0});
    Steps(6);
    EXPECT_EQ(match->goaledColors.size(), c.caught ? 1u : 0u);
    if (c.caught) {
      EXPECT_NEAR(Vec3::Distance(piece->transform.position(), pocket->transform.position() + kCatchOffset), 0,
                  1e-5f);
    } else {
      EXPECT_GT(piece->transform.position().x, 2) << "rolls on past the pocket";
    }
    for (GameObject* o : {pocket, piece, match->gameObject()}) e.Destroy(o);
    Frames(1);
  }
}

TEST_F(PocketTest, TwoObjectsFallingInOneStepAreBothReported) {
  Match();
  Pocket("Pocket", {0, 0});
  GameObject* a = Piece("A", {-0.5f, 0}, kel::PuckColor::WHITE);
  GameObject* b = Piece("B", {0.5f, 0}, kel::PuckColor::RED);
  Frames(1);
  a->GetComponent<Rigidbody2D>()->SetVelocity({5, 0});
  b->GetComponent<Rigidbody2D>()->SetVelocity({-5, 0});
  Steps(10);
  ASSERT_EQ(match->goaledColors.size(), 2u);
  std::vector<GameObject*> pieces{match->goaledColors[0].piece.get(), match->goaledColors[1].piece.get()};
  EXPECT_TRUE((pieces == std::vector<GameObject*>{a, b}) || (pieces == std::vector<GameObject*>{b, a}));
  for (auto& g : match->goaledColors)
    EXPECT_EQ(g.color, g.piece.get() == a ? kel::PuckColor::WHITE : kel::PuckColor::RED);
}

TEST_F(PocketTest, WithoutAControllerTheObjectIsStillParked) {
  GameObject* pocket = Pocket("Pocket", {0, 0});
  GameObject* piece = Piece("Piece", {-0.5f, 0});
  Frames(1);
  piece->GetComponent<Rigidbody2D>()->SetVelocity({5, 0});
  Steps(10);
  EXPECT_FALSE(Solid(piece));
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), pocket->transform.position() + kCatchOffset), 0,
              1e-5f);
  EXPECT_EQ(PlayedBy("Pocket").size(), 1u);
}

// ---- BoardEdge ----

TEST_F(BoardTest, CushionVolumeIsRelativeSpeedOverTenAtMostOne) {
  const float speeds[] = {1, 2.5f, 5, 9.5f, 10, 14, 30};
  for (float speed : speeds) {
    SCOPED_TRACE(speed);
    std::string name = "Piece" + std::to_string(int(speed * 10));
    GameObject* piece = Piece(name, {0, 0});
    GameObject* cushion = Cushion(1);
    Frames(1);
    piece->GetComponent<Rigidbody2D>()->SetVelocity({speed, 0});
    size_t before = PlayedBy("Cushion").size();
    Steps(int(2.f / speed / Engine::kFixedStep) + 3);
    auto played = PlayedBy("Cushion");
    ASSERT_EQ(played.size(), before + 1);
    EXPECT_EQ(played.back().clip, kel::board_sounds::CUSHION);
    EXPECT_NEAR(played.back().volume, std::min(speed / 10.f, 1.f), 2e-3f);
    // The piece hit nothing with a body of its own: its click stays silent.
    EXPECT_TRUE(PlayedBy(name).empty());
    e.Destroy(piece);
    e.Destroy(cushion);
    Frames(1);
  }
}

TEST_F(BoardTest, CushionStaysSilentAllSceneWhenSoundWasOffAtItsStart) {
  Prefs::SetInt(kel::keys::AUDIO, 0);
  GameObject* piece = Piece("Piece", {0, 0});
  Cushion(1);
  Frames(1);
  Prefs::SetInt(kel::keys::AUDIO, 1);  // turned on mid-scene: the board keeps what it read
  piece->GetComponent<Rigidbody2D>()->SetVelocity({6, 0});
  Steps(40);
  EXPECT_LT(piece->GetComponent<Rigidbody2D>()->velocity().x, 0) << "the piece never reached the cushion";
  EXPECT_TRUE(PlayedBy("Cushion").empty());
}

// Box2D never lets two bodiless colliders touch, so the contact is handed over directly.
TEST_F(BoardTest, CushionIgnoresContactsWithoutABody) {
  GameObject* cushion = Cushion(1);
  GameObject* piece = Piece("Piece", {0, 0});
  Frames(1);
  auto* edge = cushion->GetComponent<kel::BoardEdge>();
  Collision2D contact;
  contact.collider = piece->GetComponent<CircleCollider2D>();
  contact.otherCollider = cushion->GetComponent<BoxCollider2D>();
  contact.relativeVelocity = {-6, 0};
  edge->OnCollisionEnter2D(contact);
  EXPECT_TRUE(PlayedBy("Cushion").empty());
  contact.rigidbody = piece->GetComponent<Rigidbody2D>();
  edge->OnCollisionEnter2D(contact);
  ASSERT_EQ(PlayedBy("Cushion").size(), 1u);
  EXPECT_NEAR(PlayedBy("Cushion")[0].volume, 0.6f, 1e-6f);
}

TEST_F(BoardTest, PiecesClickOnEachOtherAtTheCushionsVolumeRule) {
  GameObject* a = Piece("A", {-1, 0});
  GameObject* b = Piece("B", {0, 0});
  Frames(1);
  a->GetComponent<Rigidbody2D>()->SetVelocity({4, 0});
  Steps(20);
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    auto played = PlayedBy(name);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, kel::board_sounds::PIECE_CLICK);
    EXPECT_NEAR(played[0].volume, 0.4f, 2e-3f);
  }
  EXPECT_GT(b->GetComponent<Rigidbody2D>()->velocity().x, 1);
}

TEST_F(BoardTest, PiecesMadeWithSoundOffNeverClick) {
  Prefs::SetInt(kel::keys::AUDIO, 0);
  GameObject* a = Piece("A", {-1, 0});
  Piece("B", {0, 0});
  Prefs::SetInt(kel::keys::AUDIO, 1);
  Frames(1);
  a->GetComponent<Rigidbody2D>()->SetVelocity({4, 0});
  Steps(20);
  EXPECT_TRUE(PlayedBy("A").empty());
  EXPECT_TRUE(PlayedBy("B").empty());
}

// ---- PuckAnimator ----

// Where the glide puts a piece after `frames` frames: each frame covers min(1, elapsed / 1 s) of
// what is left.
Vec3 GlideAfter(Vec3 from, Vec3 to, int frames) {
  double x = from.x, y = from.y, elapsed = 0;
  for (int i = 0; i < frames; ++i) {
    elapsed += kFrame;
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
  auto* collider = piece->GetComponent<CircleCollider2D>();
  auto* anim = piece->GetComponent<kel::PuckAnimator>();
  piece->transform.SetScale(0.4f);
  piece->GetComponent<SpriteRenderer>()->color = Color::Hex(0x555555);
  Frames(1);

  anim->AnimatePuck({0, 0, 0});
  ASSERT_EQ(PlayedBy("AudioManager").size(), 1u);
  EXPECT_EQ(PlayedBy("AudioManager")[0].clip, kel::AudioManager::PLAY_STRIKER_DRAG);
  EXPECT_EQ(piece->transform.localScale, Vec3(0.45f, 0.45f, 0.45f));
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, Color::White());

  Vec3 start{1.5f, -1.741f, 0};
  Frames(10);
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), GlideAfter(start, {}, 10)), 0, 1e-4f);
  Frames(20);  // 0.5 s
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), GlideAfter(start, {}, 30)), 0, 1e-4f);
  EXPECT_FALSE(collider->enabled() && !collider->isTrigger()) << "solid while gliding";
  Frames(30);  // 1 s: there
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), {}), 0, 1e-6f);

  // It turns solid in the first frame after the second has passed, not before.
  int solidAt = 0;
  for (int f = 61; f <= 63 && !solidAt; ++f) {
    EXPECT_FALSE(collider->enabled() && !collider->isTrigger()) << "frame " << f - 1;
    Frames(1);
    if (collider->enabled() && !collider->isTrigger()) solidAt = f;
  }
  EXPECT_GE(solidAt, 61);
  EXPECT_LE(solidAt, 62);
  EXPECT_FALSE(anim->animateStriker);
  EXPECT_EQ(piece->transform.position(), Vec3(0, 0, 0));
  EXPECT_EQ(bystander->transform.position(), Vec3(0.6f, -0.7f, 0));
  EXPECT_EQ(piece->GetComponent<Rigidbody2D>()->constraints(), RigidbodyConstraints2D::None);
}

TEST_F(BoardTest, ReturnedPieceThawsAFrozenBody) {
  GameObject* piece = Piece("Caught", {2.397f, 2.397f});
  auto* body = piece->GetComponent<Rigidbody2D>();
  body->SetConstraints(RigidbodyConstraints2D::FreezePosition);
  auto* collider = piece->GetComponent<CircleCollider2D>();
  collider->SetTrigger(true);
  collider->SetEnabled(false);
  Frames(1);
  piece->GetComponent<kel::PuckAnimator>()->AnimatePuck({0, 0, 0});
  Frames(65);
  EXPECT_EQ(body->constraints(), RigidbodyConstraints2D::None);
  EXPECT_FALSE(body->isKinematic());
  EXPECT_TRUE(collider->enabled());
  EXPECT_FALSE(collider->isTrigger());
  // Solid again: a piece sent at it bounces off.
  GameObject* hitter = Piece("Hitter", {-1, 0});
  Frames(1);
  hitter->GetComponent<Rigidbody2D>()->SetVelocity({4, 0});
  Steps(20);
  EXPECT_GT(body->velocity().x, 1);
}

TEST_F(BoardTest, CreditedPieceFliesToItsBadgeAndIsRemovedAfterTheSecond) {
  GameObject* piece = Piece("Credited", {-2.397f, 2.397f});
  piece->GetComponent<SpriteRenderer>()->color = Color::Hex(0x555555);
  Ref<GameObject> alive(piece);
  Frames(1);
  piece->GetComponent<kel::PuckAnimator>()->AnimatePuckToScore({-1, 4, 0});
  EXPECT_EQ(piece->transform.localScale, Vec3(0.6f, 0.6f, 0.6f));
  EXPECT_EQ(piece->GetComponent<SpriteRenderer>()->color, Color::White());
  Frames(10);
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), GlideAfter({-2.397f, 2.397f, 0}, {-1, 4, 0}, 10)),
              0, 1e-4f);
  Frames(50);
  ASSERT_TRUE(alive) << "removed before the second was up";
  EXPECT_NEAR(Vec3::Distance(piece->transform.position(), {-1, 4, 0}), 0, 1e-5f);
  Frames(2);
  EXPECT_FALSE(alive);
}

TEST_F(BoardTest, QueenCopyFliesToTheBadgeOnTheBoardPlane) {
  GameObject* queen = Piece("queenPuck", {0.5f, 0.5f});
  auto* anim = queen->GetComponent<kel::PuckAnimator>();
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
