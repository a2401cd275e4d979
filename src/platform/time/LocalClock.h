#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace eng {

// Local time as ticks: 100 ns units since midnight, 1 January of year 1, proleptic Gregorian calendar,
// counted in the device's local time (no zone is stored). This is how the game stores time stamps,
// as decimal text ("636913312439118356" is 20 April 2019, 04:27:23.9118356).
inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 864'000'000'000;

struct CivilTime {
  int year = 1;
  int month = 1;              // 1..12
  int day = 1;                // day of the month, 1..31
  int hour = 0;               // 0..23
  int minute = 0;             // 0..59
  int second = 0;             // 0..59
  int millisecond = 0;        // 0..999
  int64_t fractionTicks = 0;  // ticks within the second, 0..9'999'999 (includes the milliseconds)
  int dayOfWeek = 1;          // 0 = Sunday .. 6 = Saturday
  int DayOfMonth() const { return day; }
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// True when the fields name a real date and time (year 1..9999, fraction 0..9'999'999).
bool IsValidCivil(int y, int m, int d, int hh, int mm, int ss, int64_t fractionTicks = 0);

// The caller passes a valid date and time (see IsValidCivil); out-of-range fields are not normalised.
int64_t TicksFromCivil(int y, int m, int d, int hh, int mm, int ss, int64_t fractionTicks = 0);
CivilTime CivilFromTicks(int64_t ticks);

// Strict: decimal digits only (no sign, no spaces) that fit in 64 bits; else nullopt.
std::optional<int64_t> ParseTicks(const std::string& text);
std::string ToTicksText(int64_t ticks);

// ISO local time "2026-12-22T10:00:00" (also "2026-12-22", "2026-12-22T10:00", "...:00.5"; a space may
// stand for the 'T'). No zone suffix: the time is local by definition. Used by --now and the
// script's "clock" command.
struct IsoParseResult {
  std::optional<int64_t> ticks;
  std::string error;  // set when ticks is empty
};
IsoParseResult ParseIsoLocal(const std::string& text);
// "2026-12-22T10:00:00" (fraction added only when non-zero, as ".fffffff" trimmed of trailing zeros).
std::string FormatIsoLocal(int64_t ticks);

// The process-wide local clock: the system's local time unless a test or script fixed it.
class LocalClock {
 public:
  static int64_t NowTicks();
  static int DayOfMonth();              // of NowTicks()
  static void SetFixed(int64_t ticks);  // freeze the clock at this moment
  static void Advance(int64_t ms);      // move the clock forward (fixed: the fixed moment; system: an offset)
  static void UseSystem();              // back to the system clock, offset cleared
  static bool IsFixed();
  static int64_t SystemNowTicks();  // the system's local time, ignoring any fixing
};

}  // namespace eng
