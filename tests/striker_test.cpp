#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "match/OfflineGameManager.h"
#include "match/PieceTemplate.h"
#include "match/PuckColor.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/MaskScriptChildren.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/StrikerTurnHost.h"
#include "mechanics/TouchTarget.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "profile/StoredKeys.h"
#include "scenes/SoundRecipes.h"
#include "shell/LevelManager.h"
#include "sim/BoardSim.h"

using namespace eng;
using kel::BoardBody;
using kel::OfflineStriker;
using kel::OfflineStrikerAnimator;
using kel::StrikerMover;

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr float kBaseline = -1.741f;
const Color kBlocked{1, 0, 0, 1};
const Color kFree{0, 1, 0, 1};

// The controller's side of the striker parts: the turn flag, the pieces it watches, and a
// record of every finished shot. These boards have no pockets to report to it.
struct StandInHost : Component, kel::StrikerTurnHost {
  // Shots lower this flag and some glides raise it again, so a test that shoots more than once has
  // to set it back to true itself.
  bool turn = true;
  std::vector<BoardBody*> pieces;
  // Holds the delay passed with each finished shot, in order. A list rather than a flag lets a
  // test tell one hand-over from two.
  std::vector<int> rounds;

  bool GetPlayerTurn() const override { return turn; }
  void SetPlayerTurn(bool on) override { turn = on; }
  bool PiecesAtRest() const override {
    // The comparison has no tolerance, so a piece creeping at 0.2 still counts as moving. With no
    // pieces listed the result is true, and the striker alone then decides when a shot is over.
    return std::all_of(pieces.begin(), pieces.end(),
                       [](BoardBody* b) { return b->velocity().Length() <= 0; });
  }
  void RoundComplete(int delay) override { rounds.push_back(delay); }
  void PieceCaught(GameObject* /*obj*/, kel::PuckColor::Color /*color*/) override {}
};

// Borrowed pointers into the engine's objects: they are stale once the striker is destroyed. The
// dot set is a root object and not a child of the striker, which is why tests that clean up
// destroy both.
struct Striker {
  GameObject* obj;
  GameObject* target;
  GameObject* marker;
  GameObject* dotSet;
  OfflineStriker* aim;
  OfflineStrikerAnimator* anim;
  BoardBody* body;
};

class StrikerTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last of the members; the raw pointers below refer to things it
  // holds.
  Engine e;
  Input* input = nullptr;
  kel::BoardView* view = nullptr;
  AudioSystem* audio = nullptr;
  Camera* cam = nullptr;
  StandInHost* host = nullptr;

  void SetUp() override {
    input = &e.AddSubsystem<Input>();
    audio = &e.AddSubsystem<AudioSystem>(std::make_unique<SilentAudioBackend>());
    e.MakeCurrent();
    Prefs::Install(std::make_unique<MemoryPrefsStore>());
    // Drops lines logged before this test, so that a later count covers just what the test caused.
    Log::TakeRecent();
    // The board first: the strikers and pieces made after it join it.
    view = e.CreateObject("Board")->AddComponent<kel::BoardView>();
    GameObject* camObj = e.CreateObject("Main Camera");
    cam = camObj->AddComponent<Camera>();
    host = e.CreateObject("Host")->AddComponent<StandInHost>();
    // The same object is passed twice, once as the component and once as the interface it
    // implements. The match test has to undo this before its own manager can take over.
    view->SetHost(host, host);
  }
  void TearDown() override { Prefs::Install(nullptr); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
  // Rounds to the nearest frame: 0.5 s is 30 frames and 1.05 s is 63. A plain cast could lose a
  // frame when the float division lands just under a whole number.
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kFrame))); }

  // Pointer events are injected in screen pixels, so board positions pass through the camera
  // first. That keeps the tests written in board units, at the price of small rounding, hence the
  // tolerances on velocities.
  Vec2 Px(Vec2 w) const { return cam->WorldToScreenPoint(Vec3(w)); }
  void Down(Vec2 w) { input->InjectPointerDown(Px(w)); }
  void Move(Vec2 w) { input->InjectPointerMove(Px(w)); }
  void Up(Vec2 w) { input->InjectPointerUp(Px(w)); }

  // The dot set's children are named as the aim controller looks them up.
  GameObject* DotSet(const std::string& name, int count) {
    GameObject* set = e.CreateObject(name);
    for (int i = 0; i < count; ++i) {
      GameObject* d = e.CreateObject("Dot (" + std::to_string(i) + ")", set);
      // Parks the dots in a row at height 5, away from the lanes used for aiming. A dot that still
      // has y 5 after an aim was not placed by it, which the dot count test relies on.
      d->transform.localPosition = {5.f + static_cast<float>(i), 5, 0};
      d->AddComponent<SpriteRenderer>();
      d->AddComponent<kel::MaskScriptChildren>()->radius = 0.03f;
    }
    return set;
  }

  // A striker as the scene lays it out: its body on the board (placing state) on the baseline at
  // `baselineY`, sprite, shot sound, the touch target as child 0 and the power marker as child 1.
  // Both strikers' targets share a name.
  Striker MakeStriker(const std::string& name, Vec2 at, int dots = 20, int numberOfDots = 20,
                      float baselineY = kBaseline) {
    // The parts are added and their fields filled inside one build bracket, so the aim settings
    // assigned after AddComponent are complete by the time EndBuild is reached. `dots` is how many
    // children the set gets and `numberOfDots` how many the striker asks for; they differ only to
    // test the cap.
    e.BeginBuild();
    GameObject* s = e.CreateObject(name);
    s->tag = "Player";
    s->transform.localPosition = Vec3(at);
    s->transform.SetScale(0.4f);
    auto* body = s->AddComponent<BoardBody>();
    body->kind = kel::sim::Kind::Striker;
    body->baselineY = baselineY;
    s->AddComponent<SpriteRenderer>();
    s->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::SHOT);
    GameObject* target = e.CreateObject("BallClick", s);
    target->AddComponent<kel::TouchTarget>(0.355f);
    GameObject* marker = e.CreateObject("Arrow", s);
    marker->SetActive(false);  // shown only while an aim is armed
    GameObject* set = DotSet(name + " Dots", dots);
    auto* aim = s->AddComponent<OfflineStriker>();
    aim->trajectoryDots = set;
    aim->numberOfDots = numberOfDots;
    // With a power of 10 on both axes the launch velocity is ten times the pull: a pull of (-0.3,
    // 1) gives (-3, 10). The expected velocities below are all built on this.
    aim->shootingPowerX = 10;
    aim->shootingPowerY = 10;
    // Together with the shift of 1, this puts dot i at the distance covered in 2i + 1 fixed steps.
    aim->dotSeparation = 2;
    aim->dotShift = 1;
    aim->enabledColor = kFree;
    aim->disabledColor = kBlocked;
    auto* anim = s->AddComponent<OfflineStrikerAnimator>();
    e.EndBuild();
    return {s, target, marker, set, aim, anim, body};
  }

  GameObject* Piece(const std::string& name, Vec2 at) {
    GameObject* p = e.CreateObject(name);
    p->tag = "Puck";
    p->transform.localPosition = Vec3(at);
    p->AddComponent<kel::PuckColor>()->suit = kel::PuckColor::WHITE;
    host->pieces.push_back(p->AddComponent<BoardBody>());
    return p;
  }

  StrikerMover* Handle(GameObject* striker, const std::string& name = "strikerMoverDown", float y = -2.3f) {
    e.BeginBuild();
    GameObject* h = e.CreateObject(name);
    h->transform.localPosition = {0.3f, y, 0};
    h->AddComponent<kel::TouchTarget>(0.2f);
    h->AddComponent<SpriteRenderer>();
    h->AddComponent<AudioSource>()->clip = kel::BoardClip(kel::board_sounds::SLIDE);
    auto* m = h->AddComponent<StrikerMover>();
    // The track is centred on x 0 and runs 1.51 to either side, while the handle itself starts at
    // 0.3, so a move back to the centre can be told from no move.
    m->leftEnd = {-1.51f, y, 0};
    m->rightEnd = {1.51f, y, 0};
    // The sign of `y` picks the side: a handle below the middle serves the bottom baseline at
    // -1.741, one above it the top baseline at 1.741.
    m->strikerPosition = {0, y < 0 ? kBaseline : -kBaseline, 0};
    e.EndBuild();
    // A null striker leaves the handle unattached, for tests that call SetStriker themselves, move
    // the handle alone or let the match manager do the wiring.
    if (striker) m->SetStriker(striker, 0);
    return m;
  }

  // Press on the striker, pull to `finger`, let go: one frame each.
  void PullAndRelease(const Striker& s, Vec2 finger) {
    // The start point is taken once, before any event, so the press lands on the striker's centre
    // and the pull is exactly that point minus `finger`. The phases get a frame each so that
    // press, drag and release are handled separately; callers read the launch velocity right after
    // the last frame, before friction has had time to slow it.
    const Vec2 at = s.obj->transform.position().xy();
    Down(at);
    Frames(1);
    Move(finger);
    Frames(1);
    Up(finger);
    Frames(1);
  }

  int Played(const std::string& clip, const std::string& source) const {
    int n = 0;
    // Filters by clip and by the name of the sounding object, so two strikers are told apart only
    // if their names differ.
    for (auto& ev : audio->Events())
      if (ev.kind == SoundEvent::Play && ev.clip == clip && ev.source == source) ++n;
    return n;
  }
  static void ExpectVelocity(const Striker& s, Vec2 v) {
    EXPECT_NEAR(s.body->velocity().x, v.x, 1e-4);
    EXPECT_NEAR(s.body->velocity().y, v.y, 1e-4);
  }
  static int Count(const std::vector<std::string>& lines, const std::string& line) {
    // Compares whole lines: "Ball stopped" does not count "Ball stopped inside hole".
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

// --- Slider ---

TEST_F(StrikerTest, DragPinsHandleAndStrikerAtTheTrackEnds) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  StrikerMover* m = Handle(s.obj);
  Frames(1);
  // The handle's resting point is the middle of its track, (-1.51 + 1.51) / 2 = 0, and not the 0.3
  // at which it was placed.
  EXPECT_EQ(m->end, Vec3(0, -2.3f, 0));

  Down({0.3f, -2.3f});
  Frames(1);
  EXPECT_TRUE(m->isDragging);
  // Handle and striker can be close enough for one touch to serve both, so the striker's touch
  // target is switched off during the drag and comes back on release.
  EXPECT_FALSE(m->strikerCollider->enabled()) << "the same touch must not aim";

  struct Case {
    float fingerX, expectX;
  };
  // Two fingers stay inside the track and two run past its ends: 3 is held at 1.51 and -5 at
  // -1.51. The last case then returns to -1, showing that the handle does not stick at an end.
  for (Case c : {Case{0.8f, 0.8f}, Case{3.f, 1.51f}, Case{-5.f, -1.51f}, Case{-1.f, -1.f}}) {
    SCOPED_TRACE(c.fingerX);
    // The finger is 0.3 above the handle's track on purpose: just its x is followed, and handle
    // and striker both keep their own y.
    Move({c.fingerX, -2.0f});
    Frames(1);
    EXPECT_FLOAT_EQ(m->transform().position().x, c.expectX);
    EXPECT_FLOAT_EQ(m->transform().position().y, -2.3f);
    EXPECT_FLOAT_EQ(s.obj->transform.position().x, c.expectX);
    EXPECT_FLOAT_EQ(s.obj->transform.position().y, kBaseline);
  }
  EXPECT_GE(Played(kel::board_sounds::SLIDE, "strikerMoverDown"), 1);

  Up({-1.f, -2.0f});
  Frames(1);
  EXPECT_FALSE(m->isDragging);
  EXPECT_TRUE(m->strikerCollider->enabled());
  EXPECT_FALSE(m->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(StrikerTest, DragMovesNothingOffTurnOrFromATouchBegunElsewhere) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  StrikerMover* m = Handle(s.obj);
  Frames(1);

  // Off turn: the press is taken but the drag is refused.
  host->turn = false;
  Down({0.3f, -2.3f});
  Frames(1);
  Move({1.f, -2.3f});
  Frames(1);
  Up({1.f, -2.3f});
  Frames(1);
  EXPECT_FLOAT_EQ(s.obj->transform.position().x, 0);
  EXPECT_FLOAT_EQ(m->transform().position().x, 0.3f);

  // A touch that starts off the handle never slides it, even passing over it.
  host->turn = true;
  // The press is 2.3 units from the handle, well outside its 0.2 touch radius. The turn flag is on
  // again here, so a refusal can come only from where the touch began.
  Down({-2.f, -2.3f});
  Frames(1);
  Move({0.3f, -2.3f});
  Frames(1);
  Move({1.f, -2.3f});
  Frames(1);
  Up({1.f, -2.3f});
  Frames(1);
  EXPECT_FLOAT_EQ(s.obj->transform.position().x, 0);
  // Covers both halves of the test: neither the refused drag nor the passing touch made the slide
  // sound.
  EXPECT_EQ(Played(kel::board_sounds::SLIDE, "strikerMoverDown"), 0);
}

TEST_F(StrikerTest, SetStrikerShowsStoredDesignOrDesignZero) {
  GameObject* lm = e.CreateObject("LevelManager");
  auto* settings = lm->AddComponent<kel::LevelManager>();
  for (int i = 0; i < 3; ++i)
    settings->strikers.push_back(std::make_shared<Texture>("s" + std::to_string(i), 2, 2));
  Striker s = MakeStriker("Striker", {0, kBaseline});
  StrikerMover* m = Handle(nullptr);
  auto* sprite = m->GetComponent<SpriteRenderer>();
  // Three designs exist, so 0 to 2 are valid indexes. 3, -1 and 99 fall outside and show design 0
  // instead of reading past the list.
  for (auto [index, shown] : {std::pair{2, 2}, {3, 0}, {-1, 0}, {1, 1}, {99, 0}}) {
    SCOPED_TRACE(index);
    m->SetStriker(s.obj, index);
    EXPECT_EQ(sprite->sprite, settings->strikers[static_cast<size_t>(shown)]);
  }
  EXPECT_EQ(m->scollider.get(), s.body);
  EXPECT_EQ(m->strikerCollider.get(), s.target->GetComponent<kel::TouchTarget>());
  e.Destroy(lm);
  Frames(1);
}

TEST_F(StrikerTest, HandleGlidesBackToItsCentreInOneSecond) {
  StrikerMover* m = Handle(nullptr);
  Frames(1);
  m->transform().SetPosition({1.2f, -2.3f, 0});
  m->AnimateStrikerHandlerToCenter();
  // Halfway through, the handle must still be on its way, which rules out a jump to the centre.
  // The next 0.6 s bring the total to 1.1 s, a little over the glide's length.
  Seconds(0.5f);
  EXPECT_GT(m->transform().position().x, 0);
  Seconds(0.6f);
  EXPECT_FLOAT_EQ(m->transform().position().x, 0);
  // The position arrives before the flag is checked; two more frames let the animation notice its
  // end and clear itself.
  Frames(2);
  EXPECT_FALSE(m->animateStriker);
}

// --- Overlap rule ---

TEST_F(StrikerTest, StrikerOnAnyOfTwoPiecesStaysBlocked) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  Piece("A", {0.45f, kBaseline});
  Piece("B", {0.75f, kBaseline});
  StrikerMover* m = Handle(s.obj);
  Frames(1);
  Down({0.3f, -2.3f});
  Frames(1);

  struct Case {
    float x;
    bool strikable;
    int overlapped;
  };
  // Pieces sit at 0.45 and 0.75. At 0.6 the striker is 0.15 from both, so two overlap. At 0.9 it
  // has left the first but is still 0.15 from the second, and must stay blocked: a count is
  // needed, since leaving one piece must not free it. At 1.3 the nearer piece is 0.55 away and it
  // is free. At 0.45 it lies on the first, and the second, 0.30 away, does not count.
  for (Case c : {Case{0.6f, false, 2}, Case{0.9f, false, 1}, Case{1.3f, true, 0}, Case{0.45f, false, 1}}) {
    SCOPED_TRACE(c.x);
    Move({c.x, -2.3f});
    Frames(3);
    EXPECT_EQ(s.aim->canStrike, c.strikable);
    EXPECT_EQ(s.aim->overlappedPucks(), c.overlapped);
    EXPECT_EQ(s.obj->GetComponent<SpriteRenderer>()->color, c.strikable ? kFree : kBlocked);
  }
  Up({0.45f, -2.3f});
  Frames(1);
  // Makes sure the striker is released on top of the first piece, so the refused shot that follows
  // is due to the overlap and not to a missed press.
  ASSERT_NEAR(m->transform().position().x, 0.45f, 1e-5);

  // A blocked striker cannot be shot.
  PullAndRelease(s, {0.45f, kBaseline - 1});
  EXPECT_EQ(s.body->velocity(), Vec2(0, 0));
  EXPECT_TRUE(host->turn);
}

// --- Aim and shoot ---

TEST_F(StrikerTest, PullArmsOverPointFourAndShootsInProportionUpToOnePointFive) {
  struct Case {
    const char* name;
    Vec2 pull;  // striker minus finger
    bool armed;
    Vec2 velocity;
    float markerScale;
  };
  // The threshold is strict: a pull of 0.4 does nothing and 0.41 arms. The velocity is ten times
  // the pull, whose length is capped at 1.5, so 3 units give 15 and not 30. The marker's scale is
  // 1 plus twice the capped length: 0.41 gives 1.82, 1 gives 3, and 3 units give 1 + 2 * 1.5 = 4.
  // It is set even for the unarmed pull, where 0.4 gives 1.8 on a hidden marker.
  const std::vector<Case> cases = {
      {"at 0.4 nothing", {0, 0.4f}, false, {0, 0}, 1.8f},
      {"just over 0.4 arms", {0, 0.41f}, true, {0, 4.1f}, 1.82f},
      {"one unit below shoots straight up", {0, 1}, true, {0, 10}, 3},
      {"diagonal", {-0.6f, 0.8f}, true, {-6, 8}, 3},
      {"3 units shoots as hard as 1.5", {0, 3}, true, {0, 15}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own striker name because sounds are counted by source name; with a shared
    // one, earlier shots would be counted again.
    Striker s = MakeStriker(std::string("Striker ") + c.name, {0, kBaseline});
    // The previous case's shot lowered the flag, and without this the next pull would be refused.
    host->turn = true;
    Frames(1);
    const Vec2 at = s.obj->transform.position().xy();
    Down(at);
    Frames(1);
    Move(at - c.pull);
    Frames(1);
    EXPECT_EQ(s.marker->activeSelf(), c.armed);
    EXPECT_EQ(s.dotSet->activeSelf(), c.armed);
    EXPECT_NEAR(s.marker->transform.localScale.x, c.markerScale, 1e-4);
    EXPECT_LE(s.aim->ballFingerDiff.Length(), 1.5f + 1e-5f);
    Up(at - c.pull);
    Frames(1);
    EXPECT_NEAR(s.body->velocity().x, c.velocity.x, 1e-4);
    EXPECT_NEAR(s.body->velocity().y, c.velocity.y, 1e-4);
    EXPECT_EQ(host->turn, !c.armed) << "a shot ends the turn flag";
    EXPECT_EQ(s.anim->isMoving, c.armed);
    // A striker being placed is not solid; the shot makes it so. A pull too short to arm must
    // leave it in the placing state.
    EXPECT_EQ(s.body->solid(), c.armed);
    EXPECT_FALSE(s.dotSet->activeSelf());
    EXPECT_FALSE(s.marker->activeSelf());
    EXPECT_EQ(Played(kel::board_sounds::SHOT, s.obj->name), c.armed ? 1 : 0);
    e.Destroy(s.obj);
    e.Destroy(s.dotSet);
    Frames(1);
  }
}

// A panel over the board (the quit dialog, the tutorial's last panel) takes the press: the
// striker under it must not aim, and the slider must not move.
TEST_F(StrikerTest, APressOnAPanelOverTheBoardNeitherAimsNorSlides) {
  e.AddSubsystem<UiSystem>();
  Striker s = MakeStriker("Striker", {0, kBaseline});
  host->turn = true;
  GameObject* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* panel = e.CreateObject("quitPanel", canvas);
  // Stretched over the whole canvas, so the press below hits it wherever the striker is on screen.
  // The half-transparent colour shows that a see-through panel takes presses too.
  panel->AddComponent<RectTransform>()->Stretch();
  panel->AddComponent<Image>()->color = Color(0, 0, 0, 0.5f);
  Frames(1);

  const Vec2 at = s.obj->transform.position().xy();
  PullAndRelease(s, at - Vec2{0, 1});
  ExpectVelocity(s, {0, 0});
  EXPECT_TRUE(host->turn);

  // The same pull is repeated with the panel hidden. Its shot proves that the panel, and not the
  // set-up, stopped the first one.
  panel->SetActive(false);
  Frames(1);
  PullAndRelease(s, at - Vec2{0, 1});
  ExpectVelocity(s, {0, 10});
}

TEST_F(StrikerTest, ShotIsSilentWhenSoundWasOffAtSceneStart) {
  // Has to come before the striker's first frame, where the setting is read.
  Prefs::SetInt(kel::keys::AUDIO, 0);
  Striker s = MakeStriker("Striker", {0, kBaseline});
  Frames(1);
  Prefs::SetInt(kel::keys::AUDIO, 1);  // read once, at the start
  PullAndRelease(s, {0, kBaseline - 1});
  // The shot itself must happen, or the missing sound would prove nothing.
  ExpectVelocity(s, {0, 10});
  EXPECT_EQ(Played(kel::board_sounds::SHOT, "Striker"), 0);
}

TEST_F(StrikerTest, DotsMarkTheStraightPathPerPhysicsStep) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  Frames(1);
  Down({0, kBaseline});
  Frames(1);
  Move({0, kBaseline - 1});
  Frames(1);
  const float h = Engine::kFixedStep;
  for (int i : {0, 1, 19}) {
    SCOPED_TRACE(i);
    const Vec3 p = s.aim->dots[static_cast<size_t>(i)]->transform.position();
    EXPECT_NEAR(p.x, 0, 1e-5);
    // A pull of 1 launches at 10 units a second, so one step of h covers 10 * h. Dot 0 lies one
    // step ahead, dot 1 three and dot 19 thirty-nine: the path without friction, at even spacing.
    EXPECT_NEAR(p.y, kBaseline + 10 * h * (2.f * static_cast<float>(i) + 1), 1e-4);
  }
}

TEST_F(StrikerTest, CreepingStrikerIsStoppedDeadAndCanBeAimed) {
  struct Case {
    Vec2 v;
    bool stopped;
  };
  // The speeds are about 0.071, 0.092 and 0.1, so the limit for stopping dead lies above the
  // second and no higher than the third.
  for (Case c : {Case{{0.05f, 0.05f}, true}, Case{{0.065f, 0.065f}, true}, Case{{0.1f, 0}, false}}) {
    SCOPED_TRACE(c.v.x);
    Striker s = MakeStriker("Striker", {0, kBaseline});
    Frames(1);
    s.body->SetVelocity(c.v);
    // The press is queued while the striker still creeps and handled in the same single step that
    // may stop it, so a stopped striker can be aimed without a second touch.
    Down(s.obj->transform.position().xy());
    e.Frame(Engine::kFixedStep);  // the board stops a creeping striker in its step
    EXPECT_EQ(s.body->velocity() == Vec2(0, 0), c.stopped);
    EXPECT_EQ(s.aim->ballIsClicked2, c.stopped) << "aiming needs a striker at rest";
    Up(s.obj->transform.position().xy());
    Frames(1);
    e.Destroy(s.obj);
    e.Destroy(s.dotSet);
    Frames(1);
  }
}

TEST_F(StrikerTest, DotCountIsCappedAtFortyAndAtTheDotSet) {
  struct Case {
    int children, asked, used;
  };
  // The number used is the smallest of the request, 40 and the children present, and not below
  // zero: 50 asked of 45 gives 40, 20 asked of 10 gives 10, and -3 gives 0.
  for (Case c : {Case{45, 50, 40}, Case{10, 20, 10}, Case{20, -3, 0}}) {
    SCOPED_TRACE(c.asked);
    Striker s = MakeStriker("Striker", {0, kBaseline}, c.children, c.asked);
    host->turn = true;
    Frames(1);
    EXPECT_LE(s.aim->numberOfDots, 40);
    EXPECT_EQ(s.aim->usedDots(), c.used);
    Down({0, kBaseline});
    Frames(1);
    Move({0, kBaseline - 1});
    Frames(1);
    const float h = Engine::kFixedStep;
    for (int i = 0; i < c.children; ++i) {
      const float y = s.dotSet->GetChild(i)->transform.position().y;
      // Dots in use follow the aim. The others keep the parked height of 5 from DotSet, which
      // shows that they were not touched.
      if (i < c.used)
        EXPECT_NEAR(y, kBaseline + 10 * h * (2.f * static_cast<float>(i) + 1), 1e-3) << "dot " << i;
      else
        EXPECT_FLOAT_EQ(y, 5.f) << "dot " << i << " left alone";
    }
    // The cut-off rules stay within the dots in use.
    s.aim->collided(s.dotSet->GetChild(c.children - 1));
    // In the first case this is child 44 with 40 dots in use, an index past the end. The two calls
    // carry no expectation of their own: they pass by returning.
    s.aim->uncollided(s.dotSet->GetChild(c.children - 1));
    Up({0, kBaseline - 1});
    Frames(1);
    e.Destroy(s.obj);
    e.Destroy(s.dotSet);
    Frames(1);
  }
}

// --- Dot mask ---

TEST_F(StrikerTest, DotLineEndsAtAnObstacleAndComesBackDotByDot) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  Frames(1);
  // Hiding works through the sprite's enabled flag. The dot object stays active, so it can go on
  // reporting when it comes clear.
  auto visible = [&](int i) { return s.dotSet->GetChild(i)->GetComponent<SpriteRenderer>()->enabled(); };
  auto dot = [&](int i) { return s.dotSet->GetChild(i); };

  // The blocked dot itself stays visible as the end of the line; dots 6 to 19 go dark.
  s.aim->collided(dot(5));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(visible(i), i <= 5) << i;

  s.aim->uncollided(dot(5));
  for (int i = 6; i < 20; ++i) EXPECT_FALSE(visible(i)) << "dot " << i << " still cut";

  // Dots may come clear in any order, but a line with gaps would be misleading, so a dot returns
  // only when the ones before it show. Dot 8 is refused here and accepted after 6 and 7 are back;
  // dot 9 has not reported and stays hidden.
  s.aim->uncollided(dot(8));  // dot 6 and 7 are still hidden before it
  EXPECT_FALSE(visible(8));
  s.aim->uncollided(dot(6));
  EXPECT_TRUE(visible(6));
  EXPECT_FALSE(visible(7));
  s.aim->uncollided(dot(7));
  s.aim->uncollided(dot(8));
  EXPECT_TRUE(visible(7));
  EXPECT_TRUE(visible(8));
  EXPECT_FALSE(visible(9));
  EXPECT_TRUE(visible(0));
}

TEST_F(StrikerTest, EachDotSetReportsToItsOwnStriker) {
  Striker a = MakeStriker("Bottom", {0, kBaseline});
  Striker b = MakeStriker("Top", {0, -kBaseline}, 20, 20, -kBaseline);
  Frames(1);
  // Each striker walks the dots of its own set.
  EXPECT_EQ(a.aim->dots[3].get(), a.dotSet->GetChild(3));
  // The children of both sets carry the same names, such as "Dot (3)", so a lookup by name across
  // the whole scene could hand one striker the other's dots.
  EXPECT_EQ(b.aim->dots[3].get(), b.dotSet->GetChild(3));

  // Aim the bottom striker up the board, then put a piece on its dot 3.
  Down({0, kBaseline});
  Frames(1);
  Move({0, kBaseline - 1});
  Frames(1);
  ASSERT_TRUE(a.dotSet->activeSelf());
  // Placed after the aim, because the dots reach their positions on the path only then.
  Piece("Obstacle", a.dotSet->GetChild(3)->transform.position().xy());
  Frames(3);
  auto visible = [](const Striker& s, int i) {
    return s.dotSet->GetChild(i)->GetComponent<SpriteRenderer>()->enabled();
  };
  EXPECT_TRUE(visible(a, 3));
  EXPECT_FALSE(visible(a, 4));
  EXPECT_FALSE(visible(a, 19));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(visible(b, i)) << i;
  Up({0, kBaseline - 1});
  Frames(1);
}

// --- One press, one striker ---

TEST_F(StrikerTest, APressAimsOnlyTheStrikerWhoseTargetWasTouched) {
  // The other striker comes first, so it would be served first by a shared press.
  Striker b = MakeStriker("Top", {1.2f, 3.0f}, 20, 20, -kBaseline);
  Striker a = MakeStriker("Bottom", {0, kBaseline});
  Frames(1);
  // Guards the premise: with equal target names, a press matched by name instead of by object
  // would aim both strikers.
  ASSERT_EQ(a.target->name, b.target->name);
  Down({0, kBaseline});
  Frames(1);
  Move({0.3f, kBaseline - 1});
  Frames(1);
  EXPECT_TRUE(a.aim->ballIsClicked2);
  EXPECT_TRUE(a.dotSet->activeSelf());
  EXPECT_FALSE(b.aim->ballIsClicked2);
  EXPECT_FALSE(b.dotSet->activeSelf());
  EXPECT_FALSE(b.marker->activeSelf());
  Up({0.3f, kBaseline - 1});
  Frames(1);
  // The pull is (0 - 0.3, 1) = (-0.3, 1), about 1.04 long, so it is over the arming limit and
  // under the cap and gives ten times itself.
  ExpectVelocity(a, {-3, 10});
  EXPECT_EQ(b.body->velocity(), Vec2(0, 0));
  EXPECT_FALSE(b.anim->isMoving);
  EXPECT_FALSE(b.body->solid());
  EXPECT_EQ(Played(kel::board_sounds::SHOT, "Top"), 0);
}

// --- After the shot ---

TEST_F(StrikerTest, ShotIsHandedOnOnceWhenStrikerAndEveryPieceStandStill) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  GameObject* creeper = Piece("Creeper", {-2.f, 1.5f});
  BoardBody* creeping = creeper->GetComponent<BoardBody>();
  Frames(1);
  creeping->SetVelocity({0, -0.2f});
  Log::TakeRecent();
  // A pull of 0.5 launches at 5, slow enough for the striker to come to rest within the three
  // seconds below. The creeping piece starts far to the left of its straight path.
  PullAndRelease(s, {0, kBaseline - 0.5f});
  ASSERT_TRUE(s.anim->isMoving);
  // The board's friction would stop so slow a piece at once: it is kept creeping.
  for (int i = 0; i < static_cast<int>(std::lround(3 / kFrame)); ++i) {
    creeping->SetVelocity({0, -0.2f});
    Frames(1);
  }
  EXPECT_EQ(s.body->velocity(), Vec2(0, 0));
  EXPECT_GT(creeping->velocity().Length(), 0);
  EXPECT_TRUE(host->rounds.empty()) << "a piece still moving holds the shot open";

  creeping->SetVelocity({0, 0});
  Frames(1);
  Seconds(1);
  // Exactly one entry: the striker has been still for a while, yet the shot was handed over once,
  // after the last piece stopped, and not again in later frames.
  EXPECT_EQ(host->rounds, std::vector<int>{2});
  EXPECT_FALSE(s.anim->isMoving);
  EXPECT_FALSE(s.body->solid());
  EXPECT_EQ(Count(Log::TakeRecent(), "Ball stopped"), 1);
}

TEST_F(StrikerTest, CaughtStrikerIsJudgedAfterASecondAndGlidesOut) {
  Striker s = MakeStriker("Striker", {0, kBaseline});
  GameObject* rest = e.CreateObject("RestPositionBottom");
  rest->transform.localPosition = {2.8f, -3.2f, 0};
  Frames(1);
  // Nothing in the test assigns this field; the animator finds the object by its name. It
  // therefore has to exist before the first frame.
  EXPECT_EQ(s.anim->restPositionBottom.get(), rest);
  Log::TakeRecent();
  PullAndRelease(s, {0, kBaseline - 1});
  // Sent straight over a pocket: the board catches it in its next step (out of play, still), and
  // the pocket's tint is put on by hand, there being no pocket object here.
  s.body->SetPosition(Vec3(kel::sim::PocketCentre(0)));
  s.obj->GetComponent<SpriteRenderer>()->color = kBlocked;
  Frames(2);
  ASSERT_FALSE(s.body->inPlay());
  ASSERT_EQ(s.body->velocity(), Vec2(0, 0));
  EXPECT_EQ(Count(Log::TakeRecent(), "Ball stopped inside hole"), 1);
  // The catch is noticed at once but the round is not reported yet; that waits for the second that
  // follows.
  EXPECT_TRUE(host->rounds.empty());

  Seconds(1.05f);
  EXPECT_EQ(host->rounds, std::vector<int>{2});
  EXPECT_EQ(Count(Log::TakeRecent(), "moving striker out"), 1);
  // Nothing holds a caught body any more; it is free to glide out.
  EXPECT_TRUE(s.body->gliding());
  // The move out starts by undoing the pocket's effects: the tint goes back to white and the scale
  // to the 0.4 given by MakeStriker.
  EXPECT_EQ(s.obj->GetComponent<SpriteRenderer>()->color, Color::White());
  EXPECT_FLOAT_EQ(s.obj->transform.localScale.x, 0.4f);

  Seconds(1.1f);
  EXPECT_FLOAT_EQ(s.obj->transform.position().x, 2.8f);
  EXPECT_FLOAT_EQ(s.obj->transform.position().y, -3.2f);
  EXPECT_TRUE(s.body->inPlay());
  EXPECT_FALSE(s.body->solid());
  // The shot lowered the flag and a glide to the rest position leaves it so, unlike the glides to
  // the baseline, which raise it.
  EXPECT_FALSE(host->turn) << "the end of a move-out does not give the turn";
  EXPECT_EQ(host->rounds.size(), 1u);
}

TEST_F(StrikerTest, GlidesEndOnTheBaselineAndGiveTheTurn) {
  struct Case {
    const char* name;
    bool master;
    void (OfflineStrikerAnimator::*start)();
    float y;
  };
  // Both strikers keep the default bottom baseline on their bodies, so the second case ending at
  // the top shows that the glide's target follows `isMasterPlayer`.
  for (Case c : {Case{"back, bottom", true, &OfflineStrikerAnimator::MoveBackStriker, kBaseline},
                 Case{"in, top", false, &OfflineStrikerAnimator::MoveStrikerIn, -kBaseline}}) {
    SCOPED_TRACE(c.name);
    Striker s = MakeStriker("Striker", {1.f, 0.5f});
    s.anim->isMasterPlayer = c.master;
    Frames(1);
    host->turn = false;
    s.obj->transform.SetScale(0.35f);
    // Made solid beforehand so that the check below shows the glide clearing it at its start; a
    // solid striker would knock pieces about on its way in.
    s.body->SetSolid(true);
    (s.anim->*c.start)();
    EXPECT_FALSE(s.body->solid());
    Seconds(0.5f);
    const Vec3 half = s.obj->transform.position();
    EXPECT_GT(std::abs(half.x), 0.f);
    // The turn must wait for the arrival, or the player could aim a striker still on the move.
    EXPECT_FALSE(host->turn);
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(s.obj->transform.position().x, 0);
    EXPECT_FLOAT_EQ(s.obj->transform.position().y, c.y);
    EXPECT_TRUE(host->turn);
    e.Destroy(s.obj);
    e.Destroy(s.dotSet);
    Frames(1);
  }
}

// --- With the same-device match ---

TEST_F(StrikerTest, MatchShotPassesTheTurnAndBringsTheOtherStrikerIn) {
  view->ClearHost(host);
  GameObject* restBottom = e.CreateObject("RestPositionBottom");
  restBottom->transform.localPosition = {2.2f, -3.3f, 0};
  GameObject* restTop = e.CreateObject("RestPositionTop");
  restTop->transform.localPosition = {-2.2f, 3.3f, 0};
  Striker bottom = MakeStriker("playerStriker", {2.2f, -3.3f});
  Striker top = MakeStriker("opponentStriker", {-2.2f, 3.3f}, 20, 20, -kBaseline);
  // The flag decides which baseline the glides lead to, so it is set before the first frame runs.
  top.anim->isMasterPlayer = false;
  StrikerMover* down = Handle(nullptr, "strikerMoverDown", -2.3f);
  StrikerMover* up = Handle(nullptr, "strikerMoverUp", 2.3f);

  std::vector<kel::CarromCoin> layout;
  const std::pair<kel::PuckColor::Color, Vec2> spots[] = {{kel::PuckColor::RED, {0, 1.0f}},
                                                          {kel::PuckColor::WHITE, {-1.5f, 0.5f}},
                                                          {kel::PuckColor::BLACK, {1.5f, 0.5f}}};
  for (auto [suit, at] : spots) {
    GameObject* t = e.CreateObject(std::string("Piece ") + kel::PuckColor::Name(suit));
    t->transform.localPosition = Vec3(at);
    // The name is copied into the function because it runs later, when the manager asks for the
    // piece. The function sets no position; that belongs to the template object and the layout.
    t->AddComponent<kel::PieceTemplate>()->make = [suit, name = t->name](Engine& en) {
      GameObject* p = en.CreateObject(name);
      p->tag = "Puck";
      p->AddComponent<kel::PuckColor>()->suit = suit;
      p->AddComponent<BoardBody>()->kind = kel::sim::Kind::Piece;
      return p;
    };
    // A template is not a piece in play, so it is kept inactive.
    t->SetActive(false);
    layout.push_back({t});
  }

  e.BeginBuild();
  auto* gm = e.CreateObject("OfflineGameManager")->AddComponent<kel::OfflineGameManager>();
  gm->playerStriker = bottom.obj;
  gm->opponentStriker = top.obj;
  gm->strikerMoverDown = down->gameObject();
  gm->strikerMoverUp = up->gameObject();
  gm->restPositionBottom = restBottom;
  gm->restPositionTop = restTop;
  gm->puckPositions = layout;
  e.EndBuild();
  ASSERT_EQ(view->host(), static_cast<kel::StrikerTurnHost*>(gm));

  // Longer than the one-second glide that brings the bottom striker from its rest position to the
  // baseline.
  Seconds(1.2f);
  EXPECT_NEAR(bottom.obj->transform.position().y, kBaseline, 1e-5);
  ASSERT_TRUE(gm->isPlayerTurn);
  EXPECT_EQ(gm->pucks.size(), 3u);

  PullAndRelease(bottom, {0, kBaseline - 0.5f});
  EXPECT_FALSE(gm->isPlayerTurn);
  ASSERT_TRUE(bottom.anim->isMoving);
  Seconds(3);
  EXPECT_FALSE(bottom.anim->isMoving);

  Seconds(3.5f);  // 2 s before the turn passes, then the 1 s glides
  EXPECT_FLOAT_EQ(bottom.obj->transform.position().x, 2.2f);
  EXPECT_FLOAT_EQ(bottom.obj->transform.position().y, -3.3f);
  EXPECT_FLOAT_EQ(top.obj->transform.position().x, 0);
  EXPECT_FLOAT_EQ(top.obj->transform.position().y, -kBaseline);
  // True again although the other striker is now up: the flag says that the striker on turn may
  // shoot, not which side it belongs to.
  EXPECT_TRUE(gm->isPlayerTurn);
  EXPECT_FALSE(top.body->solid());

  // The parked striker cannot be aimed; the one on turn can.
  PullAndRelease(bottom, {2.2f, -4.3f});
  EXPECT_EQ(bottom.body->velocity(), Vec2(0, 0));
  // Comes after the parked striker's attempt, because this shot ends the turn and a refusal
  // afterwards would prove nothing about parking. The finger is one unit above the top striker, so
  // the pull is (0, -1) and the shot goes down the board at 10.
  PullAndRelease(top, {0, -kBaseline + 1});
  ExpectVelocity(top, {0, -10});
}

}  // namespace
