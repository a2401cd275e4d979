// The window loop's sleeping: what the engine tells it (live work, the next due call), how the
// clocks catch up after a sleep, when a frame counts as changed, and the real loop on SDL's dummy
// driver waking for a delayed call, an input event and a worker's answer, and hearing an online
// turn's time-out on a real room service.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/FramePacer.h"
#include "app/Game.h"
#include "app/WindowLoop.h"
#include "platform/anim/AnimSystem.h"
#include "platform/engine/CallQueue.h"
#include "platform/engine/Engine.h"
#include "platform/net/RoomClient.h"
#include "platform/net/TurnManager.h"
#include "platform/render/Texture.h"
#include "support/TwoDevices.h"

using namespace eng;
using kel::FrameFingerprint;
using kel::FramePacer;

namespace {

struct Steps : Component {
  int fixed = 0;
  void FixedUpdate() override { ++fixed; }
};

// Runs one idle pass as the window loop does: wait as told, then catch up and run a frame.
void SleepAndFrame(Engine& e, FramePacer& pacer, double sleptSeconds) {
  pacer.Slept();
  FramePacer::Step s = pacer.Next(sleptSeconds);
  e.SkipIdle(s.skip);
  e.Frame(s.dt);
}

TEST(WindowPacingEngine, NextDueTimeIsTheEarliestLiveCallOrTimedDestroy) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Steps>();
  e.Frame(0.1f);
  EXPECT_TRUE(std::isinf(e.NextDueTime()));
  c->Invoke("late", 3.f, [] {});
  c->Invoke("soon", 1.f, [] {});
  EXPECT_NEAR(e.NextDueTime(), 1.1, 1e-6);
  c->CancelInvoke("soon");
  EXPECT_NEAR(e.NextDueTime(), 3.1, 1e-6);
  e.Destroy(e.CreateObject("doomed"), 2.f);
  EXPECT_NEAR(e.NextDueTime(), 2.1, 1e-6);
  // A call whose owner is gone does not wake anybody.
  e.Destroy(c->gameObject());
  e.Frame(0.01f);
  EXPECT_NEAR(e.NextDueTime(), 2.1, 1e-6);
}

TEST(WindowPacingEngine, DelayedCallFiresOnTimeAcrossSleepsOfEveryLength) {
  // Sleeps shorter than a frame, around the old stall clamp, and far past it.
  for (double sleep : {0.005, 0.09, 0.25, 0.8, 2.5}) {
    SCOPED_TRACE(sleep);
    Engine e;
    auto* c = e.CreateObject("o")->AddComponent<Steps>();
    FramePacer pacer;
    e.Frame(1.f / 60);
    double firedAt = -1;
    c->Invoke("ring", 2.f, [&] { firedAt = e.time(); });
    double due = e.NextDueTime();
    // The loop sleeps for at most `sleep` at a time, as the pacer allows, until the call runs.
    for (int i = 0; i < 1000 && firedAt < 0; ++i) {
      pacer.AfterFrame(false, false);
      pacer.AfterFrame(false, false);
      ASSERT_TRUE(pacer.idle());
      double wait = std::min(sleep, pacer.WaitMs(e.unscaledTime(), due, false) / 1000.0);
      SleepAndFrame(e, pacer, std::max(wait, 0.001));
    }
    ASSERT_GE(firedAt, 0);
    EXPECT_GE(firedAt, due - 1e-6);
    EXPECT_LT(firedAt, due + 1.0 / 60 + 0.002);
  }
}

TEST(WindowPacingEngine, FirstFrameAfterASleepIsAnOrdinaryStep) {
  Engine e;
  auto* c = e.CreateObject("o")->AddComponent<Steps>();
  FramePacer pacer;
  e.Frame(1.f / 60);
  int before = c->fixed;
  double t0 = e.time();
  SleepAndFrame(e, pacer, 3.7);
  EXPECT_NEAR(e.time() - t0, 3.7, 1e-6);       // game time kept up with the clock on the wall
  EXPECT_NEAR(e.deltaTime(), 1.0 / 60, 1e-6);  // but the frame moved things by one step
  EXPECT_LE(c->fixed - before, 1);             // not a burst of physics steps
  EXPECT_LE(e.time() - e.fixedTime(), Engine::kFixedStep + 1e-6);
  // Without a sleep, a long stall is still not caught up on.
  FramePacer::Step s = pacer.Next(3.0);
  EXPECT_EQ(s.skip, 0);
  EXPECT_FLOAT_EQ(s.dt, float(FramePacer::kMaxStep));
}

TEST(WindowPacingEngine, LiveWhileATweenRunsOrASceneLoadIsPending) {
  Engine e;
  auto& anim = e.AddSubsystem<AnimSystem>();
  e.Frame(0.01f);
  EXPECT_FALSE(e.Live());
  anim.Play(nullptr, Tween(0.3f), [](float) {});
  EXPECT_TRUE(e.Live());
  for (int i = 0; i < 10; ++i) e.Frame(0.05f);
  EXPECT_FALSE(e.Live());
  SceneRegistry::Register("pacing-empty", [](Engine&) {});
  e.LoadScene("pacing-empty");
  EXPECT_TRUE(e.Live());
  e.Frame(0.01f);
  EXPECT_FALSE(e.Live());
}

TEST(WindowPacing, PacerSleepsOnlyAfterQuietFramesAndWakesForAChange) {
  FramePacer p;
  EXPECT_FALSE(p.idle());
  EXPECT_EQ(p.WaitMs(0, 100, false), 0);
  p.AfterFrame(false, false);
  EXPECT_FALSE(p.idle());
  p.AfterFrame(false, false);
  EXPECT_TRUE(p.idle());
  EXPECT_EQ(p.WaitMs(0, INFINITY, false), int(FramePacer::kIdleTick * 1000));
  EXPECT_EQ(p.WaitMs(0, INFINITY, true), int(std::ceil(FramePacer::kServiceTick * 1000)));
  EXPECT_EQ(p.WaitMs(5.0, 5.0405, false), 41);  // rounded up: it wakes at, not before, the call
  EXPECT_EQ(p.WaitMs(5.0, 4.0, false), 0);      // overdue
  p.AfterFrame(true, false);
  EXPECT_FALSE(p.idle());
  p.AfterFrame(false, false), p.AfterFrame(false, false);
  p.AfterFrame(false, true);
  EXPECT_FALSE(p.idle());
}

TEST(WindowPacing, FingerprintSeesWhatShowsAndOnlyThat) {
  Texture tex("t", 4, 4);
  auto print = [&](Vec2 center, float rot, Color tint, uint64_t version = 1, Vec2 size = {50, 50}) {
    tex.version = version;
    FrameFingerprint f(540, 960);
    f.Clear(Color::Black());
    f.DrawQuad(&tex, {270, 480}, {540, 960}, 0, Color::White());
    f.DrawQuad(&tex, center, size, rot, tint);
    return f.value();
  };
  const uint64_t base = print({100, 100}, 0, Color::White());
  EXPECT_EQ(print({100, 100}, 0, Color::White()), base);
  struct Case {
    const char* what;
    uint64_t print;
    bool differs;
  };
  const Case cases[] = {
      {"moved a pixel", print({101, 100}, 0, Color::White()), true},
      {"moved a hundredth of a pixel", print({100.01f, 100}, 0, Color::White()), false},
      {"turned a degree", print({100, 100}, 1, Color::White()), true},
      {"faded a little", print({100, 100}, 0, Color(1, 1, 1, 0.9f)), true},
      {"repainted", print({100, 100}, 0, Color::White(), 2), true},
      {"grown", print({100, 100}, 0, Color::White(), 1, {60, 50}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.print != base, c.differs) << c.what;
  // Off the frame, a quad moving about does not count.
  EXPECT_EQ(print({1000, 100}, 0, Color::White()), print({1200, 100.3f}, 0, Color::White()));
  // The same picture in a resized frame does.
  FrameFingerprint a(540, 960), b(541, 960);
  a.Clear(Color::Black()), b.Clear(Color::Black());
  EXPECT_NE(a.value(), b.value());
}

TEST(WindowPacing, WorkerAnswerCallsTheHook) {
  static std::atomic<int> woken{0};
  woken = 0;
  CallQueue::SetAnswerHook([] { ++woken; });
  {
    CallQueue q;
    q.Post([] { return CallQueue::Continuation([] {}); });
    for (int i = 0; i < 200 && woken == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(q.Deliver(), 1);
  }
  CallQueue::SetAnswerHook(nullptr);
}

// The real window loop on the menu. It sleeps once the menu has settled; a delayed call still runs
// on time, and an input event and a worker's answer each get a pass of the loop at once rather
// than at the next slow tick.
struct Probe : Component {
  double firedGameTime = -1, scheduledGameTime = -1;
  Uint64 firedTicks = 0;
};

TEST(WindowPacingLoop, SleepingLoopStillRunsCallsAndWakesForEventsAndAnswers) {
  auto dir = std::filesystem::temp_directory_path() / ("kelvara-pacing-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  kel::Options o;
  o.prefsPath = (dir / "prefs.db").string();
  o.seed = 3;
  kel::Game game(o);
  std::string error;
  ASSERT_TRUE(game.Start(&error)) << error;
  auto* probeObj = game.engine().CreateObject("PacingProbe");
  game.engine().DontDestroyOnLoad(probeObj);
  auto* probe = probeObj->AddComponent<Probe>();

  constexpr double kSettle = 2.0, kCallAfter = 1.3;
  int passes = 0, passesAfterSettle = 0;
  bool armed = false;
  double settledAt = 0;
  std::atomic<Uint64> eventPushed{0};
  Uint64 eventSeen = 0, answerReady = 0, answerSeen = 0;
  std::atomic<Uint64> answerAt{0};
  auto calls = std::make_unique<CallQueue>();
  std::thread pusher;
  kel::WindowLoopOptions loop;
  loop.stopAfterSeconds = kSettle + 3.0;
  loop.afterFrame = [&](double s) {
    ++passes;
    if (s >= kSettle) ++passesAfterSettle;
    if (!armed && s >= kSettle) {
      armed = true;
      settledAt = s;
      probe->scheduledGameTime = game.engine().time();
      probe->Invoke("ring", float(kCallAfter), [&] {
        probe->firedGameTime = game.engine().time();
        probe->firedTicks = SDL_GetPerformanceCounter();
      });
      // An input event from outside half a second in, a worker answer a second in.
      pusher = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(530));
        SDL_Event ev{};
        ev.type = SDL_USEREVENT;
        eventPushed = SDL_GetPerformanceCounter();
        SDL_PushEvent(&ev);
      });
      calls->Post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1070));
        answerAt = SDL_GetPerformanceCounter();
        return CallQueue::Continuation([] {});
      });
    }
    Uint64 now = SDL_GetPerformanceCounter();
    if (eventPushed && !eventSeen) eventSeen = now;
    if (answerAt && !answerSeen) answerReady = answerAt, answerSeen = now;
  };
  const Uint64 started = SDL_GetPerformanceCounter();
  ASSERT_EQ(kel::RunWindow(game, loop), 0);
  const double freq = double(SDL_GetPerformanceFrequency());
  pusher.join();
  calls.reset();
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(armed);
  // The call ran, at its game time and at about its time on the wall clock too.
  ASSERT_GE(probe->firedGameTime, 0) << "the delayed call never ran";
  EXPECT_NEAR(probe->firedGameTime - probe->scheduledGameTime, kCallAfter, 0.06);
  EXPECT_NEAR((probe->firedTicks - started) / freq - settledAt, kCallAfter, 0.3);
  // Both wakes came well inside the slow tick.
  ASSERT_TRUE(eventSeen);
  EXPECT_LT((eventSeen - eventPushed.load()) / freq, FramePacer::kIdleTick * 0.6);
  ASSERT_TRUE(answerSeen);
  EXPECT_LT((answerSeen - answerReady) / freq, FramePacer::kIdleTick * 0.6);
  // And it slept: far fewer passes than frames at the display's rate over three seconds.
  EXPECT_LT(passesAfterSettle, 90) << passes << " passes in all";
}

// The online turn clock is the room's: the turn's start in the room's properties, against the
// server's clock, polled by TurnManager in each frame. With a room open the sleeping loop wakes every
// service tick, so the time-out is heard within a tick or two of its due time; a delayed call due in
// between still runs on time.
struct TurnEar : Component, net::TurnListener {
  Uint64 endedTicks = 0;
  int ended = 0;
  void OnTurnTimeEnds(int) override {
    if (!ended++) endedTicks = SDL_GetPerformanceCounter();
  }
};

TEST(WindowPacingLoop, TurnClockAndDelayedCallRunOutOnTimeWhileTheLoopSleepsInARoom) {
  kel::testing::TwoDevices rooms;  // its kelvara-rooms alone: this test is the only device
  ASSERT_TRUE(rooms.ready()) << rooms.error();
  auto dir = std::filesystem::temp_directory_path() / ("kelvara-pacing-room-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  kel::Options o;
  o.prefsPath = (dir / "prefs.db").string();
  o.seed = 5;
  kel::Game game(o);
  std::string error;
  ASSERT_TRUE(game.Start(&error)) << error;
  auto* net = game.engine().Get<net::RoomClient>();
  ASSERT_NE(net, nullptr);

  // By hand, until the device sits in a room of its own and knows the server's clock.
  auto frameUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      game.Frame(1.f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(net->Connect("127.0.0.1", uint16_t(rooms.port()), "pacing_test"));
  ASSERT_TRUE(frameUntil([&] { return net->IsConnected(); })) << "never connected";
  ASSERT_TRUE(net->CreateRoom("", net::RoomOptions{}));
  ASSERT_TRUE(frameUntil([&] { return net->InRoom() && net->HasServerTime(); })) << "never in a room";

  auto* holder = game.engine().CreateObject("TurnClock");
  game.engine().DontDestroyOnLoad(holder);
  auto* clock = holder->AddComponent<net::TurnManager>();
  auto* ear = holder->AddComponent<TurnEar>();
  clock->listener = ear;
  constexpr float kTurn = 1.6f;
  clock->TurnDuration = kTurn;
  auto* probe = holder->AddComponent<Probe>();

  constexpr double kSettle = 2.0, kCallAfter = 1.1;
  const double freq = double(SDL_GetPerformanceFrequency());
  bool armed = false;
  Uint64 dueTicks = 0, callDueTicks = 0;
  kel::WindowLoopStats stats, atArming, atTimeOut;
  kel::WindowLoopOptions loop;
  loop.stopAfterSeconds = kSettle + 3.0;
  loop.stats = &stats;
  loop.afterFrame = [&](double s) {
    Uint64 now = SDL_GetPerformanceCounter();
    if (!armed && s >= kSettle) {
      armed = true;
      atArming = stats;
      clock->BeginTurn();
      probe->scheduledGameTime = game.engine().time();
      callDueTicks = now + Uint64(kCallAfter * freq);
      probe->Invoke("ring", float(kCallAfter), [&] {
        probe->firedGameTime = game.engine().time();
        probe->firedTicks = SDL_GetPerformanceCounter();
      });
    }
    // The turn has begun once the room says so: from then its end is due on the server's clock.
    if (armed && !dueTicks && clock->Turn() == 1)
      dueTicks = now + Uint64(double(clock->RemainingSecondsInTurn()) * freq);
    if (ear->ended && !atTimeOut.passes) atTimeOut = stats;
  };
  ASSERT_EQ(kel::RunWindow(game, loop), 0);
  net->Disconnect();
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(armed);
  ASSERT_NE(dueTicks, 0u) << "the turn never began";
  ASSERT_EQ(ear->ended, 1) << "the turn's time-out was not heard once";
  const double late = (double(ear->endedTicks) - double(dueTicks)) / freq;
  EXPECT_GT(late, -0.05) << "heard before its time";
  EXPECT_LT(late, 0.25) << "heard late";
  ASSERT_GE(probe->firedGameTime, 0) << "the delayed call never ran";
  EXPECT_NEAR(probe->firedGameTime - probe->scheduledGameTime, kCallAfter, 0.06);
  EXPECT_NEAR((double(probe->firedTicks) - double(callDueTicks)) / freq, 0, 0.1);
  // And the loop slept through the turn: waits all along, next to nothing drawn.
  const uint64_t sleeps = atTimeOut.sleeps - atArming.sleeps, drawn = atTimeOut.drawn - atArming.drawn;
  EXPECT_GE(sleeps, uint64_t(kTurn / FramePacer::kServiceTick / 2))
      << atTimeOut.passes - atArming.passes << " passes";
  EXPECT_LE(drawn, 5u);
}

}  // namespace
