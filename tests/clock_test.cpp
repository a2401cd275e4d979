/*
 * Checks the conversions between calendar fields, tick counts and text, then the clock that hands
 * out the current tick count. The conversion tests call plain functions and compare their answers
 * with constants, many of them in tables of cases. The clock tests differ because the clock's mode
 * is shared by the whole process, so their fixture puts it back after each test. All times are
 * local and carry no zone. A tick is 100 nanoseconds, so a day holds 864e9 of them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/time/LocalClock.h"

using namespace eng;

namespace {

struct CivilCase {
  const char* label;
  int y, m, d, hh, mm, ss;
  // Ticks within the second, from 0 to 9,999,999.
  int64_t fraction;
  int64_t ticks;  // worked out independently of this code
  // Day 0 was a Monday, so this is (whole days + 1) mod 7. The 2024 leap day is day 738944, and
  // 738945 mod 7 gives 4, a Thursday.
  int dayOfWeek;  // 0 = Sunday
};

// Expected ticks come from an independent calendar (days since 0001-01-01 times 864e9).
const CivilCase kCivilCases[] = {
    {"stored default", 2019, 4, 20, 4, 27, 23, 9118356, 636913312439118356, 6},
    {"year one", 1, 1, 1, 0, 0, 0, 0, 0, 1},
    {"leap day", 2024, 2, 29, 12, 0, 0, 0, 638448048000000000, 4},
    {"leap day of a 400-year", 2000, 2, 29, 23, 59, 59, 1, 630874655990000001, 2},
    {"last moment", 9999, 12, 31, 23, 59, 59, 9999999, 3155378975999999999, 5},
    {"after Feb 28 of 1900", 1900, 3, 1, 0, 0, 0, 0, 599317056000000000, 4},
};

class TicksBothWays : public ::testing::TestWithParam<CivilCase> {};

TEST_P(TicksBothWays, CivilToTicksAndBack) {
  const CivilCase& c = GetParam();
  // Each direction is held against the table's constant, since a round trip alone would miss two
  // errors that cancel out.
  EXPECT_EQ(TicksFromCivil(c.y, c.m, c.d, c.hh, c.mm, c.ss, c.fraction), c.ticks);
  const CivilTime t = CivilFromTicks(c.ticks);
  EXPECT_EQ(t.year, c.y);
  EXPECT_EQ(t.month, c.m);
  EXPECT_EQ(t.day, c.d);
  EXPECT_EQ(t.hour, c.hh);
  EXPECT_EQ(t.minute, c.mm);
  EXPECT_EQ(t.second, c.ss);
  EXPECT_EQ(t.fractionTicks, c.fraction);
  // Whole milliseconds, rounded down: a fraction of 9118356 gives 911.
  EXPECT_EQ(t.millisecond, c.fraction / kTicksPerMillisecond);
  EXPECT_EQ(t.dayOfWeek, c.dayOfWeek);
  // And through the stored text form.
  EXPECT_EQ(ParseTicks(ToTicksText(c.ticks)), c.ticks);
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique, so
// two labels may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Calendar, TicksBothWays, ::testing::ValuesIn(kCivilCases), [](const auto& info) {
  std::string name = info.param.label;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(Ticks, StoredDefaultReadsAsItsDate) {
  const auto ticks = ParseTicks("636913312439118356");
  // Stops the test here on failure, because reading an empty optional below would be undefined.
  ASSERT_TRUE(ticks);
  EXPECT_EQ(FormatIsoLocal(*ticks), "2019-04-20T04:27:23.9118356");
}

TEST(Ticks, NonLeapCenturyHasNoFebruary29) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsValidCivil(1900, 2, 29, 0, 0, 0));
  // The day after 28 February 1900 is 1 March.
  const CivilTime next = CivilFromTicks(TicksFromCivil(1900, 2, 28, 0, 0, 0) + kTicksPerDay);
  EXPECT_EQ(next.month, 3);
  EXPECT_EQ(next.day, 1);
  EXPECT_FALSE(ParseIsoLocal("1900-02-29T00:00:00").ticks);
}

TEST(Ticks, ParseIsStrict) {
  struct Case {
    const char* text;
    // An empty optional means refused, which keeps bad text distinct from a valid 0.
    std::optional<int64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"636913312439118356", 636913312439118356},
      {"9223372036854775807", INT64_MAX},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"-", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775808", std::nullopt},  // one past 64 bits
      {"99999999999999999999999", std::nullopt},
  };
  // The quotes make an empty text or a stray space visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(ParseTicks(c.text), c.want) << '"' << c.text << '"';
}

TEST(IsoLocal, ParsesTheScriptsForm) {
  const IsoParseResult r = ParseIsoLocal("2026-12-22T10:00:00");
  ASSERT_TRUE(r.ticks) << r.error;
  // That is 739971 whole days plus 10 hours of 36e9 ticks each.
  EXPECT_EQ(*r.ticks, 639335304000000000);
  EXPECT_EQ(FormatIsoLocal(*r.ticks), "2026-12-22T10:00:00");
  // Shorter forms and a fraction.
  EXPECT_EQ(ParseIsoLocal("2026-12-22").ticks, TicksFromCivil(2026, 12, 22, 0, 0, 0));
  EXPECT_EQ(ParseIsoLocal("2026-12-22 10:05").ticks, TicksFromCivil(2026, 12, 22, 10, 5, 0));
  // The digits are a decimal part of a second, so .5 means 5,000,000 ticks, not 5.
  EXPECT_EQ(ParseIsoLocal("2026-12-22T10:00:00.5").ticks, TicksFromCivil(2026, 12, 22, 10, 0, 0, 5'000'000));
}

TEST(IsoLocal, RejectsBadTimesWithAReason) {
  struct Case {
    const char* text;
    const char* why;  // a word the error must carry
  };
  const Case cases[] = {
      {"2026-13-01T00:00:00", "month"},
      {"2026-00-10T00:00:00", "month"},
      {"2026-02-29T00:00:00", "day"},
      {"2026-12-22T24:00:00", "time"},
      {"2026-12-22T10:60:00", "time"},
      {"2026-12-22T10:00:00Z", "zone"},
      {"2026-12-22T10:00:00+01:00", "zone"},
      {"26-12-22", "date"},
      {"", "date"},
      {"2026-12-22T10", "time"},
      {"2026-12-22T10:00:00.", "digits"},
      {"0000-01-01", "year"},
  };
  for (const Case& c : cases) {
    const IsoParseResult r = ParseIsoLocal(c.text);
    EXPECT_FALSE(r.ticks) << c.text;
    // Checking for the reason's word catches a text refused on the wrong grounds.
    EXPECT_NE(r.error.find(c.why), std::string::npos) << c.text << ": " << r.error;
    EXPECT_NE(r.error.find(c.text), std::string::npos) << r.error;
  }
}

class LocalClockTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early, so a fixed or shifted clock can't leak into
  // later tests.
  void TearDown() override { LocalClock::UseSystem(); }
};

TEST_F(LocalClockTest, FixedClockStandsStillAndAdvancesOnRequest) {
  const int64_t start = TicksFromCivil(2026, 12, 22, 10, 0, 0);
  LocalClock::SetFixed(start);
  EXPECT_TRUE(LocalClock::IsFixed());
  EXPECT_EQ(LocalClock::NowTicks(), start);
  // A second read shows that reading does not move a fixed clock.
  EXPECT_EQ(LocalClock::NowTicks(), start);
  EXPECT_EQ(LocalClock::DayOfMonth(), 22);

  // Advance takes milliseconds while the clock counts ticks, so the extra millisecond must appear
  // as 10,000 ticks.
  LocalClock::Advance(86'400'001);  // a day and a millisecond
  EXPECT_EQ(LocalClock::NowTicks(), start + kTicksPerDay + kTicksPerMillisecond);
  EXPECT_EQ(LocalClock::DayOfMonth(), 23);

  // Across the month's end the day of the month starts again.
  LocalClock::SetFixed(TicksFromCivil(2026, 12, 31, 23, 59, 59));
  // One second after 23:59:59 is midnight on 1 January 2027, so day, month and year all roll over.
  LocalClock::Advance(1000);
  EXPECT_EQ(LocalClock::DayOfMonth(), 1);
  EXPECT_EQ(CivilFromTicks(LocalClock::NowTicks()).year, 2027);
}

TEST_F(LocalClockTest, SystemClockCanBeAdvancedAndReset) {
  LocalClock::UseSystem();
  EXPECT_FALSE(LocalClock::IsFixed());
  constexpr int64_t kMinute = 60 * kTicksPerSecond;
  // The two reads happen at slightly different moments, so they are compared within a minute
  // rather than for equality.
  EXPECT_LT(std::llabs(LocalClock::NowTicks() - LocalClock::SystemNowTicks()), kMinute);

  LocalClock::Advance(10LL * 24 * 3600 * 1000);  // ten days ahead
  const int64_t ahead = LocalClock::NowTicks() - LocalClock::SystemNowTicks();
  EXPECT_GT(ahead, 10 * kTicksPerDay - kMinute);
  EXPECT_LT(ahead, 10 * kTicksPerDay + kMinute);

  // Going back to the system clock must also drop the ten days added above.
  LocalClock::UseSystem();
  EXPECT_LT(std::llabs(LocalClock::NowTicks() - LocalClock::SystemNowTicks()), kMinute);
}

}  // namespace
