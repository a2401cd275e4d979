/*
 * Checks when the rate-us prompt may appear, which stake each city gives and what a second
 * LevelManager does to the first. In the prompt tests showRateUs arms the prompt from a stored
 * setting, then canShowRateUs weighs the fixed clock's day against LAST_DAY and stores today only
 * when it answers true. Store and clock are process-wide, so the fixture sets both before each
 * test and releases them afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"

using namespace kel;

namespace {

// A LevelManager in a live engine, an empty in-memory store and the clock fixed on a day of the month.
class RateUsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    SetToday(14);
    lm_ = engine_.CreateObject("LevelManager")->AddComponent<LevelManager>();
    engine_.Frame(1.f / 60.f);
    ASSERT_EQ(LevelManager::getInstance(), lm_);
  }
  void TearDown() override {
    eng::LocalClock::UseSystem();
    eng::Prefs::Install(nullptr);
  }
  static void SetToday(int day) { eng::LocalClock::SetFixed(eng::TicksFromCivil(2026, 5, day, 9, 30, 0)); }
  // No day of the month is -7, so reading it back proves that the key was never written.
  static int LastDay() { return eng::Prefs::GetInt(keys::LAST_DAY, -7); }

  eng::Engine engine_;
  LevelManager* lm_ = nullptr;
};

TEST_F(RateUsTest, UnarmedNeverShows) {
  EXPECT_FALSE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), -7);  // nothing stored
}

TEST_F(RateUsTest, ArmedShowsOncePerDayOfTheMonth) {
  lm_->showRateUs();
  ASSERT_TRUE(lm_->rateUsArmed());
  // No stored day: the default 100 differs from any day of the month.
  EXPECT_TRUE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), 14);
  EXPECT_FALSE(lm_->canShowRateUs());  // same day again
  EXPECT_EQ(LastDay(), 14);

  SetToday(15);
  EXPECT_TRUE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), 15);
  EXPECT_TRUE(lm_->rateUsArmed());  // stays armed for the run
}

// The nearest day to 100 is 31, at a distance of 69, so a stored 100 passes for any interval below
// 69; here the interval is the default 0.
TEST_F(RateUsTest, StoredLastDay100AlwaysPasses) {
  eng::Prefs::SetInt(keys::LAST_DAY, 100);
  lm_->showRateUs();
  SetToday(31);
  EXPECT_TRUE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), 31);
}

// From day 3 to day 14 is 11 days, more than the default interval of 0, so the switch alone turns
// the answer to false.
TEST_F(RateUsTest, MasterSwitchOffAnswersFalseAndKeepsTheStoredDay) {
  eng::Prefs::SetInt(keys::LAST_DAY, 3);
  lm_->canShowRateUsPanel = false;
  lm_->showRateUs();
  EXPECT_FALSE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), 3);
}

// The comparison works on days of the month: 31 then 1 is a difference of 30.
TEST_F(RateUsTest, IntervalComparesDaysOfTheMonth) {
  struct Case {
    int lastDay, today, interval;
    bool shows;
  };
  // The prompt shows when the absolute difference is strictly greater than the interval: 30 and 2
  // differ by 28, which passes 27 but not 28. Interval 0 therefore still refuses the same day.
  const Case cases[] = {
      {31, 1, 29, true}, {31, 1, 30, false}, {30, 2, 27, true}, {30, 2, 28, false},
      {1, 31, 29, true}, {5, 5, 0, false},   {5, 6, 0, true},   {5, 6, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last " << c.lastDay << " today " << c.today << " interval "
                                    << c.interval);
    eng::Prefs::SetInt(keys::LAST_DAY, c.lastDay);
    SetToday(c.today);
    lm_->rateUsIntervals = c.interval;
    lm_->showRateUs();
    EXPECT_EQ(lm_->canShowRateUs(), c.shows);
    EXPECT_EQ(LastDay(), c.shows ? c.today : c.lastDay);
  }
}

TEST_F(RateUsTest, ChoosingToRateDisarmsThePrompt) {
  lm_->showRateUs();
  ASSERT_TRUE(lm_->rateUsArmed());
  eng::Prefs::SetInt(keys::CAN_SHOW_RATE_US, 0);  // the player pressed rate-us
  // The stored choice is picked up by calling showRateUs again; the first call armed the prompt
  // with the key still missing.
  lm_->showRateUs();
  EXPECT_FALSE(lm_->rateUsArmed());
  EXPECT_FALSE(lm_->canShowRateUs());
  EXPECT_EQ(LastDay(), -7);
  // Any value but 1 disarms.
  eng::Prefs::SetInt(keys::CAN_SHOW_RATE_US, 2);
  lm_->showRateUs();
  EXPECT_FALSE(lm_->rateUsArmed());
}

TEST(LevelManagerStake, CityFixesTheStake) {
  struct Case {
    int city;
    Bet bet;
  };
  // The plain numbers -1, 6 and 7 fall back to BET_250, the same stake as DELHI.
  const Case cases[] = {
      {-1, BET_250},     {DELHI, BET_250},   {DUBAI, BET_500}, {LONDON, BET_2500}, {THAILAND, BET_5K},
      {SYDNEY, BET_10K}, {NEWYORK, BET_50K}, {6, BET_250},     {7, BET_250},
  };
  for (const Case& c : cases) EXPECT_EQ(GetBetFromCity(c.city), c.bet) << "city " << c.city;
}

TEST(LevelManagerLife, DefaultsAndALaterCopyGoes) {
  eng::Engine e;
  auto* first = e.CreateObject("LevelManager")->AddComponent<LevelManager>();
  e.Frame(1.f / 60.f);
  EXPECT_EQ(LevelManager::getInstance(), first);
  EXPECT_EQ(first->gameMode, MULTIPLAYER);
  EXPECT_EQ(first->gameBet, BET_250);
  EXPECT_EQ(first->city, DELHI);
  EXPECT_EQ(first->serviceVersion, "carrom_v1");
  EXPECT_FLOAT_EQ(first->turnTime, 60);
  EXPECT_EQ(first->rateUsIntervals, 0);
  EXPECT_TRUE(first->canShowRateUsPanel);
  EXPECT_FALSE(first->rateUsArmed());

  // A mode other than the default marks the first object, so the last check would notice if a
  // fresh copy had replaced it or reset its state.
  first->setGameMode(OFFLINE_MODE);
  e.CreateObject("LevelManager")->AddComponent<LevelManager>();
  e.Frame(1.f / 60.f);
  EXPECT_EQ(LevelManager::getInstance(), first);
  EXPECT_EQ(first->gameMode, OFFLINE_MODE);
}

}  // namespace
