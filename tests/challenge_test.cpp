// The daily strike challenge: its day of waiting, the countdown, the reward table and the payout,
// and the scene "CarromMasterStrike" played headless through the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/Game.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "modes/ChallengeClock.h"
#include "modes/MasterStrikeManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"
#include "scenes/board/StrikerDesigns.h"
#include "scenes/challenge/ChallengeSpots.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

using kel::MasterStrikeManager;

namespace {

constexpr float kFrame = 1 / 60.f;
constexpr int64_t kStart = 639000000000000000;  // a day in 2025
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kMs = eng::kTicksPerMillisecond;

// ---- The clock ----

TEST(ChallengeClock, ReadyOnlyOnceMoreThanAWholeDayHasPassed) {
  using namespace kel::challenge_clock;
  struct Case {
    int64_t elapsedTicks;
    int64_t remaining;
    bool ready;
  };
  const Case cases[] = {
      {0, kDayMs, false},
      {kDayMs * kMs, 0, false},            // exactly a day: not yet
      {kDayMs * kMs + kMs - 1, 0, false},  // truncated to whole milliseconds
      {kDayMs * kMs + kMs, -1, true},      // one millisecond more
      {-5 * kMs, kDayMs + 5, false},       // a clock set back waits longer
      {-kMs + 1, kDayMs, false},           // truncation toward zero, not down
      {40 * kDayMs * kMs, -39 * kDayMs, true},
  };
  for (const auto& c : cases) {
    const int64_t r = RemainingMs(kStart + c.elapsedTicks, kStart);
    EXPECT_EQ(r, c.remaining) << c.elapsedTicks;
    EXPECT_EQ(IsReady(r), c.ready) << c.elapsedTicks;
  }
}

TEST(ChallengeClock, CountdownText) {
  using kel::challenge_clock::CountdownText;
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0h 00m 00s"},
      {999, "0h 00m 00s"},
      {59'999, "0h 00m 59s"},
      {60'000, "0h 01m 00s"},
      {(23 * 3600 + 5 * 60 + 9) * 1000LL + 500, "23h 05m 09s"},
      {kDayMs, "24h 00m 00s"},
      {kDayMs + 5 * 60'000, "24h 05m 00s"},
      {(123 * 3600 + 59 * 60 + 59) * 1000LL, "123h 59m 59s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(CountdownText(ms), text) << ms;
}

TEST(ChallengeClock, AStoredTimeThatIsNoTickCountReadsAsMissingAndIsLogged) {
  eng::Prefs::Install(nullptr);
  const int64_t fallback = *eng::ParseTicks(kel::keys::DEFAULT_MASTER_STRIKE_TIME);
  eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, eng::ToTicksText(kStart));
  EXPECT_EQ(kel::challenge_clock::StoredStartTicks(), kStart);
  for (const char* bad : {"", "abc", "12x", "-5", "1.5", "99999999999999999999999"}) {
    eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, bad);
    eng::Log::TakeRecent();
    EXPECT_EQ(kel::challenge_clock::StoredStartTicks(), fallback) << bad;
    auto lines = eng::Log::TakeRecent();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("master_strike_time") != std::string::npos;
    })) << bad;
    // Reading changes nothing that was stored.
    EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::MASTER_STRIKE_TIME, "?"), bad);
  }
  eng::Prefs::Install(nullptr);
}

// ---- The scene ----

class ChallengeScene : public kel::testing::HeadlessGame {
 protected:
  // A visit to the challenge at `now`, whose last one started at `last`.
  void Open(int64_t now, int64_t last, uint32_t seed = 7, int strikerIndex = 0) {
    kel::Options o = Headless(seed, "CarromMasterStrike");
    o.nowTicks = now;
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, eng::ToTicksText(last));
    eng::Prefs::SetInt(kel::keys::STRIKER, strikerIndex);
    Reload();
  }
  void OpenReady(uint32_t seed = 7) { Open(kStart + 2 * eng::kTicksPerDay, kStart, seed); }
  // A new visit; `freshDay` first makes the last start a long time ago again.
  void Reload(bool freshDay = false) {
    if (freshDay) eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, eng::ToTicksText(kStart));
    engine().LoadScene("CarromMasterStrike");
    game->Frame(kFrame);
    game->Frame(kFrame);
    Collect();
    sounds.clear();
    ASSERT_NE(M(), nullptr);
  }
  eng::Engine& engine() { return game->engine(); }
  MasterStrikeManager* M() { return MasterStrikeManager::Instance; }
  eng::GameObject* Named(const std::string& n) { return engine().FindNamed(n, true); }
  bool Active(const std::string& n) {
    auto* o = engine().FindNamed(n, true);
    return o && o->activeInHierarchy();
  }
  std::string Label(const std::string& n) { return game->LabelText(n).value_or("<none>"); }
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) {
      game->Frame(kFrame);
      Collect();
    }
  }
  void Collect() {
    for (auto& s : game->TakeSounds()) sounds.push_back(s);
    for (auto& l : eng::Log::TakeRecent()) log.push_back(l);
  }
  int Count(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<int>(std::count(v.begin(), v.end(), what));
  }
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
    Run(2 * kFrame);
  }
  void Pointer(const char* kind, eng::Vec2 world) { game->Pointer(kind, game->WorldToScreen(world)); }
  // Presses the striker, pulls back `pull` away from `target` and lets go.
  void Aim(eng::Vec2 target, float pull) {
    eng::Vec2 at = Named("playerStriker")->transform.position().xy();
    eng::Vec2 finger = at - (target - at).Normalized() * pull;
    Pointer("down", at);
    Run(2 * kFrame);
    Pointer("move", (at + finger) * 0.5f);
    Run(2 * kFrame);
    Pointer("move", finger);
    Run(3 * kFrame);
    Pointer("up", finger);
    Run(2 * kFrame);
  }
  // Runs until the striker is back on its baseline and may strike again, or the challenge is over.
  void UntilSettled(float maxSeconds = 20) {
    auto* anim = Named("playerStriker")->GetComponent<kel::OfflineStrikerAnimator>();
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
      game->Frame(kFrame);
      Collect();
      if (!anim->isMoving && !anim->animateStriker && !anim->IsInvoking("MoveBackStrikerFromHole") &&
          M()->isPlayerTurn)
        return;
    }
    FAIL() << "the striker never came back";
  }
  kel::BoardBody* StrikerBody() { return Named("playerStriker")->GetComponent<kel::BoardBody>(); }
  // A piece slid under the striker being placed and taken away again: the overlap rule takes hold
  // of the striker and lets go of it.
  void OverlapAndLeave(kel::BoardBody* piece) {
    const eng::Vec3 was = piece->position();
    piece->SetPosition(StrikerBody()->position());
    Run(kFrame);
    ASSERT_FALSE(M()->striker->canStrike) << "the overlap rule did not take hold";
    piece->SetPosition(was);
    Run(kFrame);
  }
  // One strike as the striker's animator ends it, with `pocketed` more pieces in.
  void EndStrike(int pocketed) {
    M()->goaled += pocketed;
    M()->SetPlayerReward();
    M()->FinishedChance();
    M()->IsMasterStrikeOver();
  }
  std::vector<bool> Greyed() {
    std::vector<bool> out;
    for (auto& img : M()->chanceSprites) out.push_back(img->color == M()->chanceUnAvaibale);
    return out;
  }

  std::vector<std::string> sounds, log;
};

TEST_F(ChallengeScene, AReadyChallengeOpensOnTheStartPanelWithThreePiecesOnTheirSpots) {
  OpenReady();
  EXPECT_TRUE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_FALSE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_FALSE(Active("MasterStrikeManager.overflowInfoPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.helpMessage"), "Plot all coins using 3 strike");
  for (const char* t : {"initialMaxCoinsText", "overFlowMaxCoinsText"})
    EXPECT_EQ(Label(std::string("MasterStrikeManager.") + t), "7500") << t;
  for (const char* t : {"initialMaxGemText", "overFlowMaxGemText"})
    EXPECT_EQ(Label(std::string("MasterStrikeManager.") + t), "10") << t;
  for (const char* t : {"initialMinCoinsText", "overFlowMinCoinsText"})
    EXPECT_EQ(Label(std::string("MasterStrikeManager.") + t), "500") << t;
  EXPECT_EQ(M()->chance, 3);
  EXPECT_EQ(M()->goaled, 0);
  EXPECT_FALSE(M()->striker->canStrike);

  ASSERT_EQ(M()->pucks.size(), 3u);
  const std::vector<eng::Vec3> lists[] = {M()->firstPucks, M()->secondPucks, M()->thirdPucks};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(M()->pucks[i]);
    const eng::Vec3 at = M()->pucks[i]->gameObject()->transform.position();
    EXPECT_NE(std::find(lists[i].begin(), lists[i].end(), at), lists[i].end()) << "piece " << i;
    EXPECT_EQ(M()->pucks[i]->gameObject()->tag, "Puck");
  }
}

// Every spot lies on a clear straight line from the striker's range to a top pocket, and no spot of
// one list stands in the line of a spot of another, so any draw can be cleared.
TEST_F(ChallengeScene, EverySpotCanBePocketedWhateverTheOthersDrawn) {
  namespace cs = kel::challenge_spots;
  using namespace kel::board;
  const std::vector<eng::Vec3> lists[] = {cs::FirstPucks(), cs::SecondPucks(), cs::ThirdPucks()};
  const float sides[] = {-1, -1, 1};
  auto distToSegment = [](eng::Vec2 p, eng::Vec2 a, eng::Vec2 b) {
    eng::Vec2 ab = b - a;
    float t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.f, 1.f);
    return eng::Vec2::Distance(p, a + ab * t);
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(lists[i].size(), 4u);
    for (const auto& spot : lists[i]) {
      const eng::Vec2 p = spot.xy(), pocket{sides[i] * kPocketCentre, kPocketCentre};
      const eng::Vec2 from = cs::StrikeFrom(p, sides[i]);
      EXPECT_NEAR(from.y, -kBaselineY, 1e-4f);
      EXPECT_LE(std::fabs(from.x), kBaselineEndX) << "list " << i;
      for (int j = 0; j < 3; ++j) {
        if (j == i) continue;
        for (const auto& other : lists[j]) {
          // The striker's path to the piece and the piece's path to the pocket stay clear.
          EXPECT_GT(distToSegment(other.xy(), from, p), kPieceRadius + kStrikerRadius + 0.05f);
          EXPECT_GT(distToSegment(other.xy(), p, pocket), 2 * kPieceRadius + 0.05f);
        }
      }
    }
  }
  // Different seeds draw different challenges.
  std::set<std::vector<float>> layouts;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    OpenReady(seed);
    std::vector<float> l;
    for (auto& rb : M()->pucks) l.push_back(rb->gameObject()->transform.position().x);
    layouts.insert(l);
  }
  EXPECT_GE(layouts.size(), 3u);
}

// Exactly a day after the start the countdown shows; a millisecond later the start panel opens in
// the scene, announcing the gems the challenge really pays.
TEST_F(ChallengeScene, TheCountdownGivesWayToTheStartPanelOneMillisecondAfterADay) {
  Open(kStart + kDayMs * kMs - 3'723'000 * kMs, kStart);  // 1h 02m 03s to go
  EXPECT_TRUE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_FALSE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.timer"), "1h 02m 03s");

  eng::LocalClock::SetFixed(kStart + kDayMs * kMs);
  Run(kFrame);
  EXPECT_TRUE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.timer"), "0h 00m 00s");

  eng::LocalClock::SetFixed(kStart + kDayMs * kMs + kMs);
  Run(kFrame);
  EXPECT_FALSE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_TRUE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.helpMessage"), "Plot all coins using 3 strike");
  EXPECT_EQ(Label("MasterStrikeManager.maxCoinsText"), "7500");
  EXPECT_EQ(Label("MasterStrikeManager.maxGemText"), "10");
  EXPECT_EQ(Label("MasterStrikeManager.minCoinsText"), "500");
  // Played from here, the list shown during play carries the same amounts.
  Tap("PlayFree");
  EXPECT_EQ(Label("MasterStrikeManager.overFlowMaxCoinsText"), "7500");
  EXPECT_EQ(Label("MasterStrikeManager.overFlowMaxGemText"), "10");
  EXPECT_EQ(Label("MasterStrikeManager.overFlowMinCoinsText"), "500");

  // A clock set back a day shows more than 24 hours to go.
  Open(kStart - eng::kTicksPerDay, kStart);
  EXPECT_EQ(Label("MasterStrikeManager.timer"), "48h 00m 00s");
}

TEST_F(ChallengeScene, PlayStoresTheStartTimeAndOnlyThenAStrikeIsTaken) {
  OpenReady();
  const int64_t now = kStart + 2 * eng::kTicksPerDay;
  const eng::Vec2 target = M()->pucks[1]->gameObject()->transform.position().xy();

  // Before play, even once the overlap rule has let go of the striker again, a release shoots
  // nothing. (The start panel is put aside: the rule must not lean on it covering the board.)
  ASSERT_NO_FATAL_FAILURE(OverlapAndLeave(M()->pucks[0].get()));
  ASSERT_TRUE(M()->striker->canStrike);
  M()->helpPanel->SetActive(false);
  Aim(target, 1.f);
  Run(0.2f);
  EXPECT_FALSE(M()->striker->strikerHandler->isMoving);
  EXPECT_EQ(StrikerBody()->velocity(), (eng::Vec2{0, 0}));
  EXPECT_EQ(M()->chance, 3);
  M()->helpPanel->SetActive(true);

  Tap("PlayFree");
  EXPECT_EQ(Count(sounds, "click"), 1);
  EXPECT_FALSE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_TRUE(Active("MasterStrikeManager.overflowInfoPanel"));
  EXPECT_EQ(eng::Prefs::GetStringOr(kel::keys::MASTER_STRIKE_TIME, ""), eng::ToTicksText(now));
  EXPECT_EQ(M()->lasttime, kStart);  // this visit goes on without the countdown
  EXPECT_FALSE(M()->showHelpTimerPanel);
  Run(1);
  EXPECT_FALSE(Active("MasterStrikeManager.timerPanel"));

  Aim(target, 1.f);
  EXPECT_TRUE(M()->striker->strikerHandler->isMoving);
  UntilSettled();
  EXPECT_EQ(M()->chance, 2);
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::CHANCE, -1), 2);
}

// The strikes' reward by the pieces in at the end, the sound it is announced with, and the
// indicators used up from the last to the first.
TEST_F(ChallengeScene, RewardTableAndIndicators) {
  struct Case {
    std::vector<int> pocketedPerStrike;
    MasterStrikeManager::RewardType type;
    int amount;
    const char* sound;  // null: no reward panel
    std::vector<bool> greyed;
    const char* message;
  };
  const Case cases[] = {
      {{3}, MasterStrikeManager::COINS, 7500, "gameover", {false, false, true}, "You have earned 7500 coins"},
      {{1, 0, 1}, MasterStrikeManager::GEMS, 10, "win", {true, true, true}, "You have earned 10 gems"},
      {{0, 2, 0}, MasterStrikeManager::GEMS, 10, "win", {true, true, true}, "You have earned 10 gems"},
      {{0, 0, 1}, MasterStrikeManager::COINS, 500, "win", {true, true, true}, "You have earned 500 coins"},
      {{1, 2},
       MasterStrikeManager::COINS,
       7500,
       "gameover",
       {false, true, true},
       "You have earned 7500 coins"},
      {{0, 0, 0}, MasterStrikeManager::NONE, 0, nullptr, {true, true, true}, ""},
  };
  OpenReady();
  for (const auto& c : cases) {
    Reload(true);
    Tap("PlayFree");
    sounds.clear();
    std::vector<bool> expectGreyed(3, false);
    for (size_t s = 0; s < c.pocketedPerStrike.size(); ++s) {
      EXPECT_TRUE(M()->GetPlayerTurn());
      EndStrike(c.pocketedPerStrike[s]);
      expectGreyed[2 - s] = true;  // the last indicator goes first
      EXPECT_EQ(Greyed(), expectGreyed) << "after strike " << s;
    }
    Run(kFrame);
    EXPECT_EQ(Greyed(), c.greyed);
    EXPECT_EQ(M()->reward.type, c.type);
    EXPECT_EQ(M()->reward.amount, c.amount);
    EXPECT_FALSE(M()->striker->canStrike);
    EXPECT_FALSE(M()->GetPlayerTurn());  // ended: no further strike in this visit
    EXPECT_FALSE(Active("MasterStrikeManager.overflowInfoPanel"));
    EXPECT_EQ(Active("MasterStrikeManager.rewardedPanel"), c.sound != nullptr);
    EXPECT_EQ(Count(sounds, "gameover") + Count(sounds, "win"), c.sound ? 1 : 0);
    if (c.sound) {
      EXPECT_EQ(Count(sounds, c.sound), 1);
      EXPECT_EQ(Label("MasterStrikeManager.rewardMessage"), c.message);
    }
  }
}

TEST_F(ChallengeScene, TheRewardIsPaidOnce) {
  struct Case {
    std::vector<int> strikes;
    const char* key;
    int before, after;
  };
  const Case cases[] = {{{3}, "coins", 100, 7600}, {{2, 0}, "gems", 4, 14}, {{0, 0, 1}, "coins", 0, 500}};
  OpenReady();
  for (const auto& c : cases) {
    eng::Prefs::SetInt(c.key, c.before);
    Reload(true);
    Tap("PlayFree");
    for (int n : c.strikes) EndStrike(n);
    M()->ShowUserRewards();  // asked again: the panel is not shown a second time
    Run(kFrame);
    sounds.clear();
    Tap("CollectReward");
    EXPECT_FALSE(Active("MasterStrikeManager.rewardedPanel"));
    M()->CollectReward();
    Run(kFrame);
    EXPECT_EQ(eng::Prefs::GetInt(c.key, -1), c.after) << c.key;
    EXPECT_EQ(Count(sounds, "coin_collect"), 1);
  }
  // Nothing earned, nothing paid.
  eng::Prefs::SetInt("coins", 42);
  Reload(true);
  Tap("PlayFree");
  for (int i = 0; i < 3; ++i) EndStrike(0);
  M()->CollectReward();
  EXPECT_EQ(eng::Prefs::GetInt("coins", -1), 42);
}

// A striker sent into a pocket is not counted and costs just its strike: a second later it glides
// back to the baseline centre, whole and strikable, and play goes on.
TEST_F(ChallengeScene, AStrikerInAPocketCostsOnlyItsStrike) {
  OpenReady();
  Tap("PlayFree");
  using namespace kel::board;
  Aim({-kPocketCentre, -kPocketCentre}, 0.6f);
  auto* striker = Named("playerStriker");
  auto* body = StrikerBody();
  for (int i = 0; i < 180 && body->inPlay(); ++i) Run(kFrame);
  ASSERT_FALSE(body->inPlay()) << "the striker missed the pocket";
  UntilSettled();
  EXPECT_NE(std::find(log.begin(), log.end(), "Ball stopped inside hole"), log.end());
  EXPECT_EQ(M()->goaled, 0);
  EXPECT_EQ(M()->chance, 2);
  EXPECT_EQ(Greyed(), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(Active("MasterStrikeManager.rewardedPanel"));
  EXPECT_TRUE(Active("MasterStrikeManager.overflowInfoPanel"));
  // Back on the board in its placing state.
  EXPECT_TRUE(body->inPlay());
  EXPECT_FALSE(body->solid());
  EXPECT_NEAR(striker->transform.position().x, 0, 1e-4f);
  EXPECT_NEAR(striker->transform.position().y, -kBaselineY, 1e-4f);
  EXPECT_FLOAT_EQ(striker->transform.localScale.x, kStrikerScale);
  EXPECT_EQ(striker->GetComponent<eng::SpriteRenderer>()->color, eng::Color::White());
  // Free to be shot again: not held by the board (a catch holds nothing now; nothing else may).
  EXPECT_FALSE(body->board()->sim.body(body->id()).frozen);
  EXPECT_TRUE(M()->GetPlayerTurn());
  for (auto& rb : M()->pucks) EXPECT_TRUE(rb);  // no piece went anywhere
}

// The slider may not move the striker while a strike is still rolling.
TEST_F(ChallengeScene, TheSliderWaitsWhileAStrikeRolls) {
  OpenReady();
  Tap("PlayFree");
  auto* handle = Named("strikerMoverDown");
  Aim({0, 2.3f}, 1.5f);
  Run(3 * kFrame);
  ASSERT_FALSE(M()->canMoveStriker);
  const eng::Vec2 at = handle->transform.position().xy();
  Pointer("down", at);
  Run(2 * kFrame);
  Pointer("move", {at.x + 1, at.y});
  Run(2 * kFrame);
  Pointer("up", {at.x + 1, at.y});
  Run(kFrame);
  EXPECT_FLOAT_EQ(handle->transform.position().x, at.x);
  UntilSettled();
  EXPECT_TRUE(M()->canMoveStriker);
}

TEST_F(ChallengeScene, TheStoredStrikerDesignShowsOnTheStrikerAndTheIndicators) {
  const auto& designs = kel::StrikerDesigns();
  ASSERT_GE(designs.size(), 3u);
  struct Case {
    int stored, shown;
  };
  for (Case c : {Case{2, 2}, Case{9, 0}, Case{static_cast<int>(designs.size()), 0}, Case{-3, 0}}) {
    Open(kStart + 2 * eng::kTicksPerDay, kStart, 7, c.stored);
    const auto& want = designs[static_cast<size_t>(c.shown)];
    EXPECT_EQ(Named("playerStriker")->GetComponent<eng::SpriteRenderer>()->sprite, want) << c.stored;
    EXPECT_EQ(Named("strikerMoverDown")->GetComponent<eng::SpriteRenderer>()->sprite, want) << c.stored;
    for (auto& img : M()->chanceSprites) EXPECT_EQ(img->sprite, want) << c.stored;
  }
}

// Once the challenge is over (nothing earned, or the reward collected) the board is open again, but
// no strike is taken, even after the overlap rule has let go of the striker.
TEST_F(ChallengeScene, NoStrikeOnceTheChallengeHasEnded) {
  OpenReady();
  for (const std::vector<int>& strikes : {std::vector<int>{0, 0, 0}, std::vector<int>{3}}) {
    Reload(true);
    Tap("PlayFree");
    for (int n : strikes) EndStrike(n);
    if (Active("MasterStrikeManager.rewardedPanel")) Tap("CollectReward");
    const int left = M()->chance;
    ASSERT_NO_FATAL_FAILURE(OverlapAndLeave(M()->pucks[0].get()));
    ASSERT_TRUE(M()->striker->canStrike);
    Aim({0, 2}, 1.f);
    Run(0.2f);
    EXPECT_FALSE(M()->striker->strikerHandler->isMoving) << strikes.size();
    EXPECT_EQ(StrikerBody()->velocity(), (eng::Vec2{0, 0}));
    EXPECT_EQ(M()->chance, left);
  }
}

// Pocketed pieces leave a second after they fell; the stop test then skips them.
TEST_F(ChallengeScene, APocketedPieceIsCountedAndGoesASecondLater) {
  OpenReady();
  Tap("PlayFree");
  auto* piece = M()->pucks[0]->gameObject();
  M()->GoaledPuck(piece);
  EXPECT_EQ(M()->goaled, 1);
  Run(0.9f);
  EXPECT_TRUE(M()->pucks[0]);
  Run(0.2f);
  EXPECT_FALSE(M()->pucks[0]);
  EXPECT_TRUE(M()->AllPucksStopped());
}

// Home goes to the menu; play again shows the countdown, since the start was stored at play.
TEST_F(ChallengeScene, PlayAgainShowsTheCountdown) {
  OpenReady();
  Tap("PlayFree");
  for (int i = 0; i < 3; ++i) EndStrike(0);
  Tap("PlayAgain");
  Run(2 * kFrame);
  ASSERT_NE(M(), nullptr);
  EXPECT_TRUE(Active("MasterStrikeManager.timerPanel"));
  EXPECT_FALSE(Active("MasterStrikeManager.helpPanel"));
  EXPECT_EQ(Label("MasterStrikeManager.timer"), "24h 00m 00s");
  // The challenge answers its own board's striker parts; both go with the scene.
  eng::Ref<kel::BoardView> board(kel::BoardView::Of(engine()));
  ASSERT_TRUE(board);
  EXPECT_EQ(board->host(), M());
  Tap("MasterStrikeManager.GoToHome");
  Run(2 * kFrame);
  EXPECT_EQ(engine().sceneName(), "menu");
  EXPECT_EQ(M(), nullptr);
  EXPECT_FALSE(board);
  EXPECT_EQ(kel::BoardView::Of(engine()), nullptr);
}

// The frame shows the start panel over the board: its gold title and its green play button.
TEST_F(ChallengeScene, TheStartPanelIsDrawn) {
  OpenReady();
  Run(0.5f);
  eng::OffscreenTarget target(540, 960);
  ASSERT_TRUE(target.ok()) << target.error();
  game->Render(target.graphics());
  const eng::Texture frame = target.ReadPixels();
  auto count = [&](const eng::GameObject* o, auto pred) {
    const eng::RectF r = o->GetComponent<eng::RectTransform>()->ScreenRect();
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
        if (x >= 0 && y >= 0 && x < frame.width && y < frame.height) n += pred(frame.at(x, y)) ? 1 : 0;
    return n;
  };
  auto gold = [](const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; };
  auto green = [](const uint8_t* p) { return p[1] > 150 && p[0] < 90 && p[2] < 140; };
  const eng::GameObject* card = Named("MasterStrikeManager.helpPanel")->FindChild("card");
  EXPECT_GT(count(card->FindChild("title"), gold), 300);
  EXPECT_GT(count(Named("PlayFree"), green), 2000);
}

}  // namespace
