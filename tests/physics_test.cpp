/*
 * Runs small scenes on an Engine with a PhysicsWorld, one fixed step of 0.02 seconds at a time,
 * and checks trigger and collision reports, point queries and the state of the bodies. The fixture
 * adds the world and makes the engine current before a scene is built; a test then places objects,
 * sets velocities, steps and reads the results. Reporter and Collisions sit on objects and append
 * what they hear, in the order it arrives, to lists kept outside the engine. Later tests change
 * the scene from inside a report, by destroying, disabling or loading.
 */
#include <box2d/b2_body.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

using namespace eng;

namespace {

constexpr float kStep = Engine::kFixedStep;

// Holds names, not pointers, so a report can still be read after its objects are destroyed.
struct Report {
  int step;
  std::string receiver, what, other;
};

// Writes every physics report it gets, with the step it came in.
struct Reporter : Component {
  std::vector<Report>* out;
  explicit Reporter(std::vector<Report>* o) : out(o) {}
  // Runs inside the report, so the count is that of the step in progress. The world is looked up
  // through Current(), so the engine under test has to be the current one.
  void Add(const char* what, Collider2D* other) {
    out->push_back(
        {PhysicsWorld::Current()->stepCount(), gameObject()->name, what, other->gameObject()->name});
  }
  void OnTriggerEnter2D(Collider2D* o) override { Add("enter", o); }
  void OnTriggerStay2D(Collider2D* o) override { Add("stay", o); }
  void OnTriggerExit2D(Collider2D* o) override { Add("exit", o); }
  void OnCollisionEnter2D(const Collision2D& c) override { Add("collision", c.collider); }
};

// Keeps the whole Collision2D, whose colliders are pointers, so the list has to be read while the
// objects still exist.
struct Collisions : Component {
  std::vector<Collision2D>* out;
  explicit Collisions(std::vector<Collision2D>* o) : out(o) {}
  void OnCollisionEnter2D(const Collision2D& c) override { out->push_back(c); }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // Declared before the engine: its objects report into it until they are gone.
  std::vector<Report> reports;
  std::vector<Collision2D> collisions;
  Engine e;
  PhysicsWorld* world = nullptr;

  void SetUp() override {
    world = &e.AddSubsystem<PhysicsWorld>();
    e.MakeCurrent();
  }

  void Steps(int n) {
    // Passing exactly kStep keeps frames and physics steps equal in number; the step counts
    // checked below rest on that.
    for (int i = 0; i < n; ++i) e.Frame(kStep);
  }

  GameObject* Circle(const std::string& name, Vec2 pos, float radius, bool dynamic, bool trigger = false) {
    GameObject* o = e.CreateObject(name);
    o->transform.localPosition = {pos.x, pos.y, 0};
    if (dynamic) o->AddComponent<Rigidbody2D>();
    o->AddComponent<CircleCollider2D>(radius)->SetTrigger(trigger);
    return o;
  }

  // The size is the full width and height, not half of it: {1, 1} at x = -2 covers -2.5 to -1.5.
  GameObject* Box(const std::string& name, Vec2 pos, Vec2 size, bool dynamic) {
    GameObject* o = e.CreateObject(name);
    o->transform.localPosition = {pos.x, pos.y, 0};
    if (dynamic) o->AddComponent<Rigidbody2D>();
    o->AddComponent<BoxCollider2D>(size);
    return o;
  }

  static Rigidbody2D* Body(GameObject* o) { return o->GetComponent<Rigidbody2D>(); }

  std::vector<Report> Of(const std::string& receiver, const std::string& what) const {
    std::vector<Report> out;
    for (auto& r : reports)
      if (r.receiver == receiver && r.what == what) out.push_back(r);
    return out;
  }
};

TEST_F(PhysicsTest, OneFrameOfAFixedStepRunsOnePhysicsStep) {
  Steps(5);
  EXPECT_EQ(world->stepCount(), 5);
}

// A piece rolls through a trigger: enter on the first overlapping step, a stay on each step it
// overlaps (that one included), exit on the step it leaves; both objects hear all of it.
TEST_F(PhysicsTest, TriggerReportsEnterStayEveryStepAndExitInOrder) {
  GameObject* zone = Circle("zone", {0, 0}, 0.5f, false, true);
  GameObject* piece = Circle("piece", {-1, 0}, 0.1f, true);
  zone->AddComponent<Reporter>(&reports);
  piece->AddComponent<Reporter>(&reports);
  // The piece moves 4.3 * 0.02 = 0.086 a step from x = -1. The radii add up to 0.6, so the overlap
  // runs from step 5 (x = -0.57) to step 18 (x = 0.548), and the exit is due on step 19 (x =
  // 0.634). No step ends so close to 0.6 that rounding could decide.
  Body(piece)->SetVelocity({4.3f, 0});

  std::vector<int> overlapSteps;
  for (int i = 0; i < 30; ++i) {
    Steps(1);
    if (std::fabs(piece->transform.position().x) < 0.6f) overlapSteps.push_back(world->stepCount());
  }
  ASSERT_GE(overlapSteps.size(), 10u);

  for (const std::string who : {"zone", "piece"}) {
    SCOPED_TRACE(who);
    auto enters = Of(who, "enter"), stays = Of(who, "stay"), exits = Of(who, "exit");
    ASSERT_EQ(enters.size(), 1u);
    ASSERT_EQ(exits.size(), 1u);
    std::vector<int> staySteps;
    for (auto& r : stays) staySteps.push_back(r.step);
    EXPECT_EQ(staySteps, overlapSteps);
    EXPECT_EQ(enters[0].step, overlapSteps.front());
    EXPECT_EQ(exits[0].step, overlapSteps.back() + 1);
    EXPECT_EQ(enters[0].other, who == "zone" ? "piece" : "zone");
  }
  // Within a step the enter comes before that step's stay.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0].what, "enter");
  EXPECT_EQ(reports[1].what, "enter");
  EXPECT_EQ(reports[2].what, "stay");
}

TEST_F(PhysicsTest, StaysGoOnWhileAPieceSleepsInsideATrigger) {
  GameObject* zone = Circle("zone", {0, 0}, 0.5f, false, true);
  GameObject* piece = Circle("piece", {0.1f, 0}, 0.1f, true);
  zone->AddComponent<Reporter>(&reports);
  // 60 steps are 1.2 seconds, past the half second of rest after which Box2D lets a body sleep.
  // The stays must go on although Box2D no longer works on the piece.
  Steps(60);
  EXPECT_TRUE(Body(piece)->IsSleeping());
  EXPECT_EQ(Of("zone", "enter").size(), 1u);
  EXPECT_EQ(Of("zone", "stay").size(), 60u);
  EXPECT_TRUE(Of("zone", "exit").empty());
}

TEST_F(PhysicsTest, ATriggerMovedOntoASleepingPieceSeesIt) {
  GameObject* zone = Circle("zone", {3, 0}, 0.3f, false, true);
  GameObject* piece = Circle("piece", {0, 0}, 0.1f, true);
  zone->AddComponent<Reporter>(&reports);
  Steps(60);
  ASSERT_TRUE(Body(piece)->IsSleeping());
  EXPECT_TRUE(reports.empty());
  // The piece sleeps and the zone has no rigidbody, a pair that Box2D does not update by itself,
  // so the move has to be noticed for the overlap to show. The centres end 0.1 apart, with radii
  // of 0.4 in sum.
  zone->transform.localPosition = {0.1f, 0, 0};
  Steps(2);
  ASSERT_EQ(Of("zone", "enter").size(), 1u);
  EXPECT_EQ(Of("zone", "enter")[0].other, "piece");
  EXPECT_EQ(Of("zone", "stay").size(), 2u);
}

TEST_F(PhysicsTest, AStaticColliderMovedOntoASleepingPiecePushesItAway) {
  GameObject* wall = Box("wall", {3, 0}, {0.5f, 1}, false);
  GameObject* piece = Circle("piece", {0, 0}, 0.1f, true);
  Steps(60);
  ASSERT_TRUE(Body(piece)->IsSleeping());
  // The wall now covers x = 0.05 to 0.55 and the piece reaches to 0.1, an overlap of 0.05. The
  // piece is clear at x = -0.05, but Box2D leaves a sliver of overlap when it parts two bodies, so
  // the bound is -0.04.
  wall->transform.localPosition = {0.3f, 0, 0};
  Steps(30);
  EXPECT_LT(piece->transform.position().x, -0.04f);
}

TEST_F(PhysicsTest, CollisionCarriesTheRelativeVelocityAtTheContact) {
  GameObject* a = Circle("a", {-1, 0}, 0.1f, true);
  GameObject* b = Circle("b", {1, 0}, 0.1f, true);
  a->AddComponent<Collisions>(&collisions);
  b->AddComponent<Collisions>(&collisions);
  Body(a)->SetVelocity({3, 0});
  Body(b)->SetVelocity({-2, 0});
  // The gap of 2 - 0.2 = 1.8 closes at 5 units a second, so the two meet after about 0.36 seconds,
  // or 18 steps, near x = 0.18. The loop stops at the first step that brings a report.
  for (int i = 0; i < 40 && collisions.empty(); ++i) Steps(1);
  ASSERT_EQ(collisions.size(), 2u);
  for (auto& c : collisions) {
    // Here otherCollider is the receiver's own collider and collider is the one it met, so this
    // tells whose report it is. For a the relative velocity is -2 - 3 = -5, for b it is 3 - (-2) =
    // 5.
    bool isA = c.otherCollider->gameObject() == a;
    SCOPED_TRACE(isA ? "a" : "b");
    EXPECT_EQ(c.collider->gameObject(), isA ? b : a);
    EXPECT_EQ(c.gameObject(), isA ? b : a);
    EXPECT_EQ(c.rigidbody, Body(isA ? b : a));
    // The other's velocity minus one's own, as they met.
    EXPECT_NEAR(c.relativeVelocity.x, isA ? -5.f : 5.f, 1e-3f);
    EXPECT_NEAR(c.relativeVelocity.y, 0.f, 1e-3f);
    EXPECT_NEAR(c.point.y, 0.f, 1e-3f);
    EXPECT_LT(std::fabs(c.point.x - 0.2f), 0.5f);
  }
  Steps(20);
  EXPECT_EQ(collisions.size(), 2u) << "one report per contact, not per step";
}

TEST_F(PhysicsTest, CollisionWithAStaticColliderHasNoRigidbody) {
  GameObject* wall = Box("wall", {1, 0}, {0.2f, 2}, false);
  GameObject* piece = Circle("piece", {0, 0}, 0.1f, true);
  wall->AddComponent<Collisions>(&collisions);
  Body(piece)->SetVelocity({4, 1});
  Steps(20);
  ASSERT_EQ(collisions.size(), 1u);
  EXPECT_EQ(collisions[0].collider->gameObject(), piece);
  EXPECT_EQ(collisions[0].rigidbody, Body(piece));
  EXPECT_NEAR(collisions[0].relativeVelocity.x, 4.f, 1e-3f);
  EXPECT_NEAR(collisions[0].relativeVelocity.y, 1.f, 1e-3f);
  EXPECT_NEAR(collisions[0].point.x, 0.9f, 0.02f);

  std::vector<Collision2D> pieceSide;
  GameObject* piece2 = Circle("piece2", {0, -0.5f}, 0.1f, true);
  piece2->AddComponent<Collisions>(&pieceSide);
  Body(piece2)->SetVelocity({4, 0});
  Steps(20);
  ASSERT_EQ(pieceSide.size(), 1u);
  EXPECT_EQ(pieceSide[0].collider->gameObject(), wall);
  EXPECT_EQ(pieceSide[0].rigidbody, nullptr);
}

TEST_F(PhysicsTest, PointQueryFindsSolidsAndTriggersAndMissesEmptySpace) {
  GameObject* box = Box("box", {-2, 0}, {1, 1}, false);
  GameObject* ball = Circle("ball", {0, 0}, 0.3f, true);
  GameObject* zone = Circle("zone", {2, 0}, 0.4f, false, true);
  GameObject* off = Circle("off", {0, 2}, 0.4f, false);
  off->GetComponent<CircleCollider2D>()->SetEnabled(false);
  Steps(1);
  // The box ends at x = -1.5, so -2.4 is in and -1.4 is out. The ball's radius of 0.3 takes in
  // 0.25 but not 0.35, and the zone starts at 1.6, past 1.4. At {0, 2} lies the disabled collider,
  // which must not be found.
  struct Case {
    Vec2 at;
    GameObject* expect;
  } cases[] = {
      {{-2.4f, 0.4f}, box},  {{0.25f, 0}, ball},   {{2, 0.35f}, zone},    {{0, 2}, nullptr},
      {{0, 0.35f}, nullptr}, {{1.4f, 0}, nullptr}, {{-1.4f, 0}, nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    Collider2D* hit = Physics2D::OverlapPoint(c.at);
    EXPECT_EQ(hit ? hit->gameObject() : nullptr, c.expect);
  }
  EXPECT_TRUE(zone->GetComponent<Collider2D>()->OverlapPoint({2.3f, 0}));
  EXPECT_FALSE(zone->GetComponent<Collider2D>()->OverlapPoint({2.5f, 0}));

  // Where the game just put an object counts, before any step.
  zone->transform.localPosition = {0, 3, 0};
  Collider2D* hit = Physics2D::OverlapPoint({0, 3});
  EXPECT_EQ(hit ? hit->gameObject() : nullptr, zone);
  EXPECT_EQ(Physics2D::OverlapPoint({2, 0}), nullptr);

  // From x = -1 the box's near edge is 0.5 away and the ball's is 0.7, both within 1.05. The zone
  // now sits at y = 3, out of reach.
  auto around = Physics2D::OverlapCircleAll({-1, 0}, 1.05f);
  ASSERT_EQ(around.size(), 2u);
  EXPECT_EQ(around[0]->gameObject(), box);
  EXPECT_EQ(around[1]->gameObject(), ball);
}

TEST_F(PhysicsTest, PointQueryPrefersTheLowestZ) {
  GameObject* striker = Circle("striker", {0, 0}, 0.2f, true, true);
  GameObject* target = Circle("target", {0, 0}, 0.1f, false, true);
  target->SetParent(striker);
  // Set after SetParent, because the position is relative to the parent: the target sits on the
  // striker's centre with a z of -1 against 0.
  target->transform.localPosition = {0, 0, -1};
  Collider2D* hit = Physics2D::OverlapPoint({0.05f, 0});
  EXPECT_EQ(hit ? hit->gameObject() : nullptr, target);
  target->transform.localPosition = {0, 0, 1};
  hit = Physics2D::OverlapPoint({0.05f, 0});
  EXPECT_EQ(hit ? hit->gameObject() : nullptr, striker);
}

TEST_F(PhysicsTest, FrozenPositionIsNotMovedByAHitAndUnfreezingRestoresIt) {
  GameObject* parked = Circle("parked", {0, 0}, 0.1f, true);
  Rigidbody2D* rb = Body(parked);
  rb->SetConstraints(RigidbodyConstraints2D::FreezePosition);
  auto shoot = [&](float fromX) {
    // The 0.02 sideways puts the hit slightly off centre, so it pushes along y as well as x and
    // the freeze is tried on both axes.
    GameObject* s = Circle("striker", {fromX, 0.02f}, 0.1f, true);
    s->GetComponent<Collider2D>()->SetBounciness(0.8f);
    Body(s)->SetVelocity({5, 0});
    return s;
  };
  GameObject* s1 = shoot(-1);
  Steps(40);
  EXPECT_EQ(parked->transform.position().x, 0.f);
  EXPECT_EQ(parked->transform.position().y, 0.f);
  EXPECT_EQ(rb->velocity(), Vec2(0, 0));
  EXPECT_LT(Body(s1)->velocity().x, 0.f) << "the striker bounced off";
  EXPECT_FALSE(rb->isKinematic()) << "the game's kinematic flag is its own";

  // A frozen body takes no velocity either.
  rb->SetVelocity({3, 3});
  Steps(5);
  EXPECT_EQ(parked->transform.position().x, 0.f);

  e.Destroy(s1);
  rb->SetConstraints(RigidbodyConstraints2D::None);
  shoot(-1);
  Steps(40);
  EXPECT_GT(parked->transform.position().x, 0.1f);
}

TEST_F(PhysicsTest, FrozenRotationIsNotTurnedByAnOffCentreHit) {
  for (bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "free");
    // Both rounds share one world and the first pair stays in it, so the second is built 10 units
    // up, out of its reach.
    float y = frozen ? 10.f : 0.f;
    GameObject* plank = Box("plank", {0, y}, {0.2f, 1}, true);
    if (frozen) Body(plank)->SetConstraints(RigidbodyConstraints2D::FreezeRotation);
    GameObject* ball = Circle("ball", {-1, y + 0.4f}, 0.1f, true);
    Body(ball)->SetVelocity({5, 0});
    Steps(30);
    EXPECT_GT(plank->transform.position().x, 0.05f) << "the hit pushes it either way";
    if (frozen) {
      EXPECT_EQ(plank->transform.rotation(), 0.f);
      EXPECT_EQ(Body(plank)->angularVelocity(), 0.f);
    } else {
      EXPECT_GT(std::fabs(plank->transform.rotation()), 2.f);
    }
  }
}

TEST_F(PhysicsTest, ColliderFollowsTheObjectScale) {
  GameObject* zone = Circle("zone", {0, 0}, 0.5f, false, true);
  GameObject* parent = e.CreateObject("parent");
  parent->transform.localPosition = {0.6f, 0, 0};
  GameObject* piece = Circle("piece", {0, 0}, 0.2f, true);
  // The local position stays {0, 0}, so the piece moves to the parent's x = 0.6 and reaches to
  // 0.8. Its centre is 0.6 from the zone's, with radii of 0.7 in sum, so the two overlap.
  piece->SetParent(parent);
  zone->AddComponent<Reporter>(&reports);
  Steps(3);
  EXPECT_EQ(Of("zone", "stay").size(), 3u);
  EXPECT_EQ(Physics2D::OverlapPoint({0.75f, 0}), piece->GetComponent<Collider2D>());

  // Shrunk through its own scale (z dropping to 0 as a caught piece's does) and its parent's.
  piece->transform.localScale = {0.5f, 0.5f, 0};
  parent->transform.localScale = {0.5f, 0.5f, 1};
  // 0.2 * 0.5 * 0.5 = 0.05, with the z scale of 0 playing no part. The centres are still 0.6 apart
  // against radii of 0.55 in sum, so the shrinking alone ends the overlap.
  EXPECT_FLOAT_EQ(piece->GetComponent<CircleCollider2D>()->worldRadius(), 0.05f);
  EXPECT_EQ(Physics2D::OverlapPoint({0.75f, 0}), nullptr);
  Steps(3);
  EXPECT_EQ(Of("zone", "exit").size(), 1u);
  EXPECT_EQ(Of("zone", "stay").size(), 3u);

  parent->transform.localScale = {1, 1, 1};
  piece->transform.localScale = {1, 1, 1};
  Steps(1);
  EXPECT_EQ(Of("zone", "enter").size(), 2u);
}

TEST_F(PhysicsTest, RunTimeChangesOfTriggerEnabledAndRadiusTakeEffect) {
  GameObject* zone = Circle("zone", {0, 0}, 0.5f, false, true);
  GameObject* piece = Circle("piece", {1, 0}, 0.1f, true);
  auto* col = piece->GetComponent<CircleCollider2D>();
  zone->AddComponent<Reporter>(&reports);
  Steps(1);
  EXPECT_TRUE(reports.empty());
  col->SetRadius(0.6f);
  Steps(1);
  EXPECT_EQ(Of("zone", "enter").size(), 1u);
  col->SetEnabled(false);
  Steps(1);
  EXPECT_EQ(Of("zone", "exit").size(), 1u);
  EXPECT_EQ(Physics2D::OverlapPoint({1.5f, 0}), nullptr);
  col->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(Of("zone", "enter").size(), 2u);

  // A solid piece on a solid wall: no trigger reports until one of them becomes a trigger.
  GameObject* wall = Box("wall", {0, 5}, {1, 1}, false);
  // The ball's lower edge is at 5.45, which is 0.05 inside the wall's top at 5.5, so the two
  // overlap from the start while neither is a trigger.
  GameObject* ball = Circle("ball", {0, 5.55f}, 0.1f, true);
  wall->AddComponent<Reporter>(&reports);
  Steps(2);
  EXPECT_TRUE(Of("wall", "enter").empty());
  ball->GetComponent<Collider2D>()->SetTrigger(true);
  Steps(1);
  EXPECT_EQ(Of("wall", "enter").size(), 1u);
}

TEST_F(PhysicsTest, InactiveObjectLeavesTheWorldAndComesBackWithItsVelocity) {
  GameObject* piece = Circle("piece", {0, 0}, 0.1f, true);
  Body(piece)->SetVelocity({1, 0});
  Steps(10);
  float x = piece->transform.position().x;
  EXPECT_GT(x, 0.1f);
  piece->SetActive(false);
  // The Box2D body is gone while the object is inactive, so the velocity checked after
  // reactivation has to be kept outside it.
  EXPECT_EQ(Body(piece)->body(), nullptr);
  EXPECT_EQ(Physics2D::OverlapPoint({x, 0}), nullptr);
  Steps(10);
  EXPECT_EQ(piece->transform.position().x, x);
  piece->SetActive(true);
  EXPECT_NEAR(Body(piece)->velocity().x, 1.f, 1e-5f);
  Steps(10);
  EXPECT_GT(piece->transform.position().x, x + 0.1f);
}

TEST_F(PhysicsTest, ValuesSetWhileBuildingReachTheBody) {
  e.BeginBuild();
  GameObject* piece = Circle("piece", {0, 0}, 0.1f, true);
  Rigidbody2D* rb = Body(piece);
  rb->SetVelocity({2, 0});
  rb->SetMass(3);
  rb->SetLinearDrag(0.5f);
  rb->SetKinematic(true);
  e.EndBuild();
  ASSERT_NE(rb->body(), nullptr);
  EXPECT_FLOAT_EQ(rb->body()->GetLinearDamping(), 0.5f);
  Steps(10);
  EXPECT_NEAR(piece->transform.position().x, 0.4f, 1e-4f) << "kinematic: no damping, no forces";
  // Box2D gives a kinematic body no mass, so the 3 set during the build can be read from the body
  // only once it is dynamic.
  rb->SetKinematic(false);
  EXPECT_FLOAT_EQ(rb->body()->GetMass(), 3.f);
}

// At 100 u/s a piece moves 2 units per step, far more than the wall is thick.
TEST_F(PhysicsTest, FastBulletDoesNotPassThroughAThinWall) {
  GameObject* wall = Box("wall", {1, 0}, {0.02f, 2}, false);
  wall->AddComponent<Collisions>(&collisions);
  GameObject* piece = Circle("piece", {0, 0}, 0.11f, true);
  Body(piece)->SetBullet(true);
  Body(piece)->GetComponent<Collider2D>()->SetBounciness(1);
  // One step would carry the centre from 0 to 2, past the wall at 1, unless the path between is
  // checked. The touch comes at x = 1 - 0.01 - 0.11 = 0.88.
  Body(piece)->SetVelocity({100, 0});
  for (int i = 0; i < 20; ++i) {
    Steps(1);
    ASSERT_LT(piece->transform.position().x, 1.f) << "step " << i;
  }
  EXPECT_EQ(collisions.size(), 1u);
  EXPECT_LT(Body(piece)->velocity().x, 0.f);
}

TEST_F(PhysicsTest, FastBulletCrossingASmallTriggerBetweenStepsIsReported) {
  GameObject* hole = Circle("hole", {1, 0}, 0.05f, false, true);
  hole->AddComponent<Reporter>(&reports);
  GameObject* piece = Circle("piece", {0, 0}, 0.11f, true);
  Body(piece)->SetBullet(true);
  Body(piece)->SetVelocity({100, 0});
  for (int i = 0; i < 3; ++i) {
    Steps(1);
    // The steps end at x = 2, 4 and 6, while touching needs a distance under 0.05 + 0.11 = 0.16.
    // Positions at the end of a step never show the crossing, so it has to be found along the
    // path.
    EXPECT_GT(std::fabs(piece->transform.position().x - 1), 0.16f) << "never overlaps at a step's end";
  }
  ASSERT_EQ(Of("hole", "enter").size(), 1u);
  EXPECT_EQ(Of("hole", "stay").size(), 1u);
  EXPECT_EQ(Of("hole", "exit").size(), 1u);
  EXPECT_EQ(Of("hole", "enter")[0].other, "piece");
}

// A bullet crosses a small trigger mid-step at several sideways offsets: a graze is reported and a
// near miss is not. Run alone, with a wall of far triggers (more than the sweep keeps boxes for),
// and with the trigger moved into the path just before the step.
TEST_F(PhysicsTest, FastBulletGrazingATriggerIsReportedAndANearMissIsNot) {
  struct Case {
    float offset;  // the trigger's centre off the bullet's line; they touch below 0.16
    bool reported;
  };
  // At 0.158 the overlap lasts about 0.05 of the 2 units covered in a step: the square root of
  // 0.16 * 0.16 - 0.158 * 0.158 is about 0.025, on either side of the centre. At 0.17 the bullet
  // misses by 0.01.
  const Case cases[] = {{0, true}, {0.1f, true}, {0.155f, true}, {-0.158f, true},
                        {0.17f, false}, {-0.2f, false}, {0.4f, false}};
  enum class Setup { Alone, ManyTriggers, MovedIn };
  for (Setup setup : {Setup::Alone, Setup::ManyTriggers, Setup::MovedIn}) {
    for (const Case& c : cases) {
      // Each case gets its own engine, made current in place of the fixture's, so nothing left
      // over from one case can be hit in the next.
      Engine eng;
      eng.AddSubsystem<PhysicsWorld>();
      eng.MakeCurrent();
      std::vector<Report> got;
      auto circle = [&](const std::string& name, Vec2 pos) {
        GameObject* o = eng.CreateObject(name);
        o->transform.localPosition = {pos.x, pos.y, 0};
        return o;
      };
      if (setup == Setup::ManyTriggers)
        for (int i = 0; i < 40; ++i)
          circle("far", {-3.f + 0.15f * static_cast<float>(i), 3})
              ->AddComponent<CircleCollider2D>(0.05f)
              ->SetTrigger(true);
      Vec2 at{1, c.offset};
      GameObject* hole = circle("hole", setup == Setup::MovedIn ? Vec2{1, -2} : at);
      hole->AddComponent<CircleCollider2D>(0.05f)->SetTrigger(true);
      hole->AddComponent<Reporter>(&got);
      GameObject* piece = circle("piece", {0, 0});
      piece->AddComponent<Rigidbody2D>()->SetBullet(true);
      piece->AddComponent<CircleCollider2D>(0.11f);
      eng.Frame(kStep);  // wakes everything, the bullet still at rest
      if (setup == Setup::MovedIn) hole->transform.localPosition = {at.x, at.y, 0};
      piece->GetComponent<Rigidbody2D>()->SetVelocity({100, 0});
      for (int i = 0; i < 2; ++i) eng.Frame(kStep);
      int enters = 0;
      for (auto& r : got)
        if (r.what == "enter" && r.other == "piece") ++enters;
      EXPECT_EQ(enters, c.reported ? 1 : 0)
          << "offset " << c.offset << ", setup " << static_cast<int>(setup);
    }
  }
}

struct DestroyOnEnter : Component {
  int enters = 0;
  void OnTriggerEnter2D(Collider2D* other) override {
    ++enters;
    engine().Destroy(other->gameObject());
  }
};

// The pocket's way: a caught piece becomes a disabled trigger inside the stay report.
struct CatchOnStay : Component {
  int caught = 0;
  void OnTriggerStay2D(Collider2D* other) override {
    // Once caught, the piece is a trigger, so a further stay for it is ignored and it is not
    // counted twice.
    if (other->isTrigger()) return;
    ++caught;
    other->SetTrigger(true);
    other->transform().localScale = {0.4f, 0.4f, 0};
    other->SetEnabled(false);
  }
};

TEST_F(PhysicsTest, DestroyingTheOtherObjectInsideEnterIsSafe) {
  GameObject* zone = Circle("zone", {0, 0}, 0.5f, false, true);
  auto* killer = zone->AddComponent<DestroyOnEnter>();
  zone->AddComponent<Reporter>(&reports);
  GameObject* a = Circle("a", {0.1f, 0}, 0.1f, true);
  GameObject* b = Circle("b", {-0.1f, 0}, 0.1f, true);
  a->AddComponent<Reporter>(&reports);
  b->AddComponent<Reporter>(&reports);
  Steps(1);
  EXPECT_EQ(killer->enters, 2);
  EXPECT_EQ(e.FindAny("a"), nullptr);
  EXPECT_EQ(e.FindAny("b"), nullptr);
  // Once destroyed, an object hears and is heard no more.
  EXPECT_TRUE(Of("zone", "stay").empty());
  EXPECT_TRUE(Of("a", "stay").empty());
  // The pair ended because an object is gone, and that gives no exit, not even on a later step.
  Steps(3);
  EXPECT_TRUE(Of("zone", "exit").empty());
  EXPECT_EQ(killer->enters, 2);
}

TEST_F(PhysicsTest, DisablingAColliderInsideStayEndsItsReports) {
  GameObject* pocket = Circle("pocket", {0, 0}, 0.3f, false, true);
  auto* catcher = pocket->AddComponent<CatchOnStay>();
  pocket->AddComponent<Reporter>(&reports);
  GameObject* piece = Circle("piece", {-1, 0}, 0.1f, true);
  piece->AddComponent<Reporter>(&reports);
  Body(piece)->SetVelocity({5, 0});
  Steps(40);
  EXPECT_EQ(catcher->caught, 1);
  // The piece moves 0.1 a step and would overlap for about 8 steps (x between -0.4 and 0.4), so a
  // single stay shows that the disabling ended it.
  EXPECT_EQ(Of("pocket", "stay").size(), 1u);
  EXPECT_TRUE(Of("piece", "stay").empty()) << "its collider was switched off before its turn";
  EXPECT_EQ(Of("pocket", "exit").size(), 1u);
  // A collider that is disabled still gives an exit, unlike one that is destroyed, and it comes on
  // the next step.
  EXPECT_EQ(Of("pocket", "exit")[0].step, Of("pocket", "enter")[0].step + 1);
}

TEST_F(PhysicsTest, LoadingASceneInsideAReportIsSafe) {
  SceneRegistry::Register("physics_test_empty", [](Engine& en) { en.CreateObject("fresh"); });
  // Both kinds of report are handled, as the zone or the other piece may be touched first. The
  // load runs while the step is still giving out reports, and it removes the very objects that
  // those reports are about.
  struct LoadOnCollision : Component {
    void OnCollisionEnter2D(const Collision2D&) override { engine().LoadSceneNow("physics_test_empty"); }
    void OnTriggerEnter2D(Collider2D*) override { engine().LoadSceneNow("physics_test_empty"); }
  };
  GameObject* a = Circle("a", {-0.5f, 0}, 0.1f, true);
  GameObject* b = Circle("b", {0.5f, 0}, 0.1f, true);
  a->AddComponent<LoadOnCollision>();
  b->AddComponent<Reporter>(&reports);
  Circle("zone", {0, 0}, 0.05f, false, true)->AddComponent<Reporter>(&reports);
  Body(a)->SetVelocity({5, 0});
  Body(b)->SetVelocity({-5, 0});
  Steps(20);
  EXPECT_NE(e.FindAny("fresh"), nullptr);
  EXPECT_EQ(e.FindAny("a"), nullptr);
  // The world must go on stepping after the load; a pair left over from the old scene would be met
  // here.
  Steps(5);
}

}  // namespace
