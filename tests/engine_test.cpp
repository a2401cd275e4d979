/*
 * Runs small engines frame by frame on a fixed 1/60 s step and checks what components and callers
 * see: delayed calls, lifecycle hooks, fixed steps, scene loads, lookups and transforms, with
 * seeded random numbers and easing tested on their own. Much of the engine's work is deferred to a
 * later point in a frame, so a typical test acts, runs one or more frames, and only then checks.
 * Tests that need an engine build their own on the stack, so its clock and objects start afresh.
 * Keeper::instance is static instead, and is cleared only by the kept object's OnDestroy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/RunLong.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.f / 60.f;

// Appends "id:Hook" to a log it borrows, so one vector shows the order of the hooks.
struct Recorder : Component {
  std::vector<std::string>* log;
  std::string id;
  Recorder(std::vector<std::string>* l, std::string i) : log(l), id(std::move(i)) {}
  void Awake() override { log->push_back(id + ":Awake"); }
  void OnEnable() override { log->push_back(id + ":OnEnable"); }
  void Start() override { log->push_back(id + ":Start"); }
  void OnDisable() override { log->push_back(id + ":OnDisable"); }
  void OnDestroy() override { log->push_back(id + ":OnDestroy"); }
};

// Counts its updates, and also serves as a plain owner for Invoke calls.
struct Counter : Component {
  int updates = 0, fixed = 0;
  void Update() override { ++updates; }
  void FixedUpdate() override { ++fixed; }
};

TEST(EngineInvoke, DelayedCallRunsOnceAtItsTime) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Counter>();
  std::vector<double> ranAt;
  e.Frame(kFrame);
  double scheduledAt = e.time();
  c->Invoke("Pass", 1.0f, [&] { ranAt.push_back(e.time()); });
  EXPECT_TRUE(c->IsInvoking("Pass"));
  // 180 frames are 3 s, three times the delay, so a call that repeated would leave more than one
  // entry.
  for (int i = 0; i < 180; ++i) e.Frame(kFrame);
  ASSERT_EQ(ranAt.size(), 1u);
  EXPECT_GE(ranAt[0], scheduledAt + 1.0 - 1e-6);
  // Calls run only inside frames, so this one may come up to one frame late: 1.0 to about 1.017 s
  // after scheduling. The 1e-6 absorbs rounding.
  EXPECT_LT(ranAt[0], scheduledAt + 1.0 + kFrame + 1e-6);
  EXPECT_FALSE(c->IsInvoking("Pass"));
}

TEST(EngineInvoke, CancelByNameStopsOnlyThatName) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Counter>();
  int a = 0, b = 0;
  c->Invoke("A", 0.5f, [&] { ++a; });
  c->Invoke("B", 0.5f, [&] { ++b; });
  // A second call under the same name with another delay: one cancel has to drop both. The 120
  // frames below last 2 s, well past 0.7 s.
  c->Invoke("A", 0.7f, [&] { ++a; });
  e.Frame(kFrame);
  c->CancelInvoke("A");
  EXPECT_FALSE(c->IsInvoking("A"));
  EXPECT_TRUE(c->IsInvoking("B"));
  for (int i = 0; i < 120; ++i) e.Frame(kFrame);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(EngineInvoke, ZeroDelayRunsInTheNextFrame) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Counter>();
  int ranInFrame = -1;
  struct Scheduler : Component {
    std::function<void()> onUpdate;
    void Update() override {
      // Dropped after its first use, so the call is scheduled in one frame only.
      if (onUpdate) onUpdate();
      onUpdate = nullptr;
    }
  };
  auto* s = e.CreateObject("s")->AddComponent<Scheduler>();
  e.Frame(kFrame);
  // The call is scheduled from within an Update, in the middle of a frame. Even with no delay it
  // must wait for the next frame, and the -1 below shows that it has not run yet.
  s->onUpdate = [&] { c->Invoke("Now", 0, [&] { ranInFrame = e.frameCount(); }); };
  e.Frame(kFrame);
  int scheduledFrame = e.frameCount();
  EXPECT_EQ(ranInFrame, -1);
  e.Frame(kFrame);
  EXPECT_EQ(ranInFrame, scheduledFrame + 1);
}

TEST(EngineInvoke, CallsDieWithTheirObject) {
  Engine e;
  GameObject* o = e.CreateObject("o");
  auto* c = o->AddComponent<Counter>();
  int ran = 0;
  c->Invoke("Later", 0.1f, [&] { ++ran; });
  // The object goes at the end of the first frame, while the call is due only after about six, so
  // a call that still ran would have outlived its owner.
  e.Destroy(o);
  for (int i = 0; i < 30; ++i) e.Frame(kFrame);
  EXPECT_EQ(ran, 0);
}

TEST(EngineLifecycle, OrderOfHooksAndDeferredDestroy) {
  std::vector<std::string> log;  // outlives the engine, whose end still reports OnDestroy
  Engine e;
  GameObject* o = e.CreateObject("o");
  o->AddComponent<Recorder>(&log, "r");
  // Awake and OnEnable run inside AddComponent, before any frame; Start waits for the first frame.
  EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
  e.Frame(kFrame);
  EXPECT_EQ(log.back(), "r:Start");
  Ref<GameObject> ref(o);
  e.Destroy(o);
  EXPECT_TRUE(ref);  // still there until the frame ends
  e.Frame(kFrame);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log.back(), "r:OnDestroy");
}

TEST(EngineLifecycle, InactiveObjectsWakeWhenActivatedAndSkipUpdates) {
  std::vector<std::string> log;  // outlives the engine, whose end still reports OnDestroy
  Engine e;
  GameObject* parent = e.CreateObject("p");
  GameObject* child = e.CreateObject("c", parent);
  // The parent is switched off before the component is added, which is what holds back Awake. The
  // child's own flag is untouched: it is inactive only through its parent.
  parent->SetActive(false);
  child->AddComponent<Recorder>(&log, "c");
  auto* counter = child->AddComponent<Counter>();
  e.Frame(kFrame);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(counter->updates, 0);
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  // No frame has run since SetActive, so the hooks must come from within that call.
  EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
  e.Frame(kFrame);
  EXPECT_EQ(counter->updates, 1);
  parent->SetActive(false);
  EXPECT_EQ(log.back(), "c:OnDisable");
}

TEST(EngineLifecycle, BuildingDefersAwakeUntilFieldsAreSet) {
  Engine e;
  struct NeedsField : Component {
    // -1 tells an Awake that never ran from one that ran too early and saw 0.
    int field = 0, seenInAwake = -1;
    void Awake() override { seenInAwake = field; }
  };
  NeedsField* n = nullptr;
  // Outside Instantiate, AddComponent would call Awake at once and it would see 0. Here it is held
  // back until the builder has returned.
  e.Instantiate([&](Engine& en) {
    GameObject* o = en.CreateObject("n");
    n = o->AddComponent<NeedsField>();
    n->field = 7;
    return o;
  });
  EXPECT_EQ(n->seenInAwake, 7);
}

TEST(EngineTime, FixedStepsFollowTheGameClock) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Counter>();
  e.Frame(kFrame);  // Start happens here; the first fixed steps run after it
  int before = c->fixed;
  for (int i = 0; i < 60; ++i) e.Frame(kFrame);
  // One second of frames is 50 steps of 0.02 s.
  EXPECT_NEAR(c->fixed - before, 50, 1);
  // The fixed clock moves in whole steps, so it may differ from the frame clock by up to one step.
  EXPECT_NEAR(e.fixedTime(), e.time(), Engine::kFixedStep);
  // A long stall runs a bounded number of steps.
  int mid = c->fixed;
  // Two seconds would need 100 steps of 0.02 s; the cap keeps one slow frame from running them
  // all.
  e.Frame(2.0f);
  EXPECT_EQ(c->fixed - mid, Engine::kMaxFixedStepsPerFrame);
}

// A run-long object in the style of the game's settings object.
struct Keeper : Component {
  static Keeper* instance;
  std::string label;
  std::string handedLabel;
  void Awake() override {
    // The callback runs on the newcomer but receives the kept object: `label` is the new copy's
    // and `s` is the survivor. That is how "label2" ends up in the first keeper's handedLabel.
    KeepFirstInstance<Keeper>(this, instance, [this](Keeper& s) { s.handedLabel = label; });
  }
  void OnDestroy() override {
    // A surplus copy is destroyed too; without this check its end would clear the pointer to the
    // kept object.
    if (instance == this) instance = nullptr;
  }
};
Keeper* Keeper::instance = nullptr;

TEST(EngineScenes, KeptObjectSurvivesWhileTheNewCopyHandsOverAndGoes) {
  int built = 0;
  SceneRegistry::Register("test_keep", [&](Engine& e) {
    ++built;
    e.CreateObject("scene_thing");
    // The label is set after AddComponent, so the hand-over in Awake sees it only because building
    // a scene defers Awake as Instantiate does.
    e.CreateObject("keeper")->AddComponent<Keeper>()->label = "label" + std::to_string(built);
  });
  {
    Engine e;
    ASSERT_TRUE(e.LoadSceneNow("test_keep"));
    Keeper* first = Keeper::instance;
    ASSERT_NE(first, nullptr);
    Ref<GameObject> oldThing(e.FindAny("scene_thing"));
    e.LoadScene("test_keep");
    EXPECT_EQ(e.sceneName(), "test_keep");
    e.Frame(kFrame);  // the load happens at the end of this frame
    EXPECT_FALSE(oldThing);
    EXPECT_NE(e.FindAny("scene_thing"), nullptr);
    e.Frame(kFrame);  // the copy's destruction is done at the end of a frame
    EXPECT_EQ(Keeper::instance, first);
    EXPECT_EQ(first->handedLabel, "label2");
    EXPECT_EQ(e.FindObjectsOfType<Keeper>(true).size(), 1u);
  }
  // Leaving the block ended the engine, which destroyed the kept object as well and so cleared the
  // pointer.
  EXPECT_EQ(Keeper::instance, nullptr);
}

TEST(EngineScenes, UnknownSceneFallsBackWhenOneIsSet) {
  SceneRegistry::Register("test_home", [](Engine& e) { e.CreateObject("home"); });
  Engine e;
  EXPECT_FALSE(e.LoadSceneNow("no_such_scene"));
  e.SetFallbackScene("test_home");
  // Success here means that some scene was loaded, not the one asked for; sceneName tells which.
  EXPECT_TRUE(e.LoadSceneNow("no_such_scene"));
  EXPECT_EQ(e.sceneName(), "test_home");
}

TEST(EngineObjects, FindPrefersActiveAndChildrenAreOrdered) {
  Engine e;
  GameObject* a = e.CreateObject("x");
  GameObject* b = e.CreateObject("x");
  a->SetActive(false);
  EXPECT_EQ(e.Find("x"), b);
  // FindAny also takes inactive objects, so it returns the earlier one that Find passed over.
  EXPECT_EQ(e.FindAny("x"), a);
  GameObject* p = e.CreateObject("p");
  GameObject* c0 = e.CreateObject("c0", p);
  GameObject* c1 = e.CreateObject("c1", p);
  EXPECT_EQ(p->GetChild(0), c0);
  EXPECT_EQ(p->GetChild(1), c1);
  EXPECT_EQ(p->GetChild(2), nullptr);
  c0->SetAsLastSibling();
  EXPECT_EQ(p->GetChild(0), c1);
  // Destroying a parent takes its children along.
  e.Destroy(p);
  e.Frame(kFrame);
  EXPECT_EQ(e.FindAny("c0"), nullptr);
}

TEST(EngineTransform, ChildFollowsParentRotationAndScale) {
  Engine e;
  GameObject* p = e.CreateObject("p");
  GameObject* c = e.CreateObject("c", p);
  p->transform.localPosition = {1, 0, 0};
  p->transform.localRotation = 90;
  p->transform.SetScale(2);
  c->transform.localPosition = {1, 0, 0};
  // Scale, then rotation, then offset: (1,0) doubles to (2,0), turns by 90 degrees to (0,2), and
  // moves by the parent's (1,0) to (1,2).
  Vec3 w = c->transform.position();
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.y, 2, 1e-5);
  // The same way back: (3,0) less the parent's (1,0) is (2,0), turned by -90 degrees it is (0,-2),
  // and halved it is (0,-1).
  c->transform.SetPosition({3, 0, 0});
  EXPECT_NEAR(c->transform.localPosition.x, 0, 1e-5);
  EXPECT_NEAR(c->transform.localPosition.y, -1, 1e-5);
  EXPECT_FLOAT_EQ(c->transform.lossyScale().x, 2);
}

TEST(EngineRandom, SeededRangesReplayAndStayInBounds) {
  Random a(42), b(42);
  for (int i = 0; i < 1000; ++i) {
    int x = a.Range(1000, 10000);
    // Both generators must be drawn from equally often, or their sequences drift apart.
    EXPECT_EQ(x, b.Range(1000, 10000));
    EXPECT_GE(x, 1000);
    EXPECT_LT(x, 10000);
  }
  // The upper bound is exclusive, so equal bounds leave nothing to choose from; the lower bound
  // comes back.
  EXPECT_EQ(a.Range(5, 5), 5);
}

}  // namespace

namespace {

TEST(EngineObjects, FindNamedByNameOrControllerAliasPrefersActive) {
  Engine e;
  auto* hidden = e.CreateObject("coinsText");
  hidden->aliases = {"StoreManager.coinsText"};
  hidden->SetActive(false);
  auto* shown = e.CreateObject("coinsText");
  shown->aliases = {"MenuManager.coinsText"};
  EXPECT_EQ(e.FindNamed("coinsText"), shown);
  EXPECT_EQ(e.FindNamed("MenuManager.coinsText"), shown);
  // The alias belongs to an inactive object, which is found only when the second argument asks for
  // such objects.
  EXPECT_EQ(e.FindNamed("StoreManager.coinsText"), nullptr);
  EXPECT_EQ(e.FindNamed("StoreManager.coinsText", true), hidden);
  // Names match whole, not by prefix.
  EXPECT_EQ(e.FindNamed("coins"), nullptr);
}

}  // namespace

namespace {

// An easing lands exactly on its target and then stays put, from above and below, at any frame
// rate: a screen at rest is left alone.
TEST(EngineMath, AnEasingLandsOnItsTargetAndStays) {
  struct Case {
    float from, to, k;
  };
  for (const Case& c : {Case{0.7f, 1.2f, 1.f / 12}, Case{1.2f, 0.7f, 1.f / 12}, Case{0, 1, 1.f / 60}, Case{1, 0, 0.5f}}) {
    float v = c.from;
    int frames = 0;
    while (v != c.to && frames < 2000) v = eng::Approach(v, c.to, c.k), ++frames;
    EXPECT_EQ(v, c.to) << c.from << " -> " << c.to << " at " << c.k;
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(eng::Approach(v, c.to, c.k), c.to);
  }
  // The vector form eases each axis alike.
  eng::Vec3 s{0.7f, 0.7f, 1};
  for (int i = 0; i < 600; ++i) s = eng::Approach(s, {1.2f, 1.2f, 0}, 1.f / 12);
  EXPECT_EQ(s.x, 1.2f);
  // Merely shrinking the gap by 1/12 a frame would leave about 2e-23 after 600 frames, so an exact
  // 0 needs a final snap onto the target.
  EXPECT_EQ(s.z, 0.f);
}

}  // namespace
