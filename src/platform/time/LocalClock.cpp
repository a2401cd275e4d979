/*
 * Converts between local calendar time and a count of 100-nanosecond ticks since
 * 0001-01-01T00:00:00, and supplies the current time in that form. Conversions split ticks into
 * whole days and a rest within the day, and the two day-number functions handle the calendar part.
 * ISO text is parsed and formatted through the same conversions. LocalClock reads the system's
 * local time plus an offset, or a fixed time when one is set; that state is global to the process
 * and held in atomics.
 */
#include "platform/time/LocalClock.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace eng {
namespace {

// Days between 0001-01-01 and 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kDaysTo1970 = 719'162;

// Howard Hinnant's days_from_civil: days since 1970-01-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end of a year and month lengths
  // follow one formula. January and February therefore belong to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146,097 days. Subtracting 399 first makes a negative year round down,
  // so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135,080. 584,388 + 135,080 -
  // 719,468 gives 0.
  return era * 146'097 + doe - 719'468;
}

// The inverse of DaysFromCivil, with the same March-based years.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year. For day 0, doe
  // is 135,080 and (135,080 - 92 + 3 - 0) / 365 gives 369.
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Rounds down where C++ rounds toward zero. One tick before year 1 must be day -1, not day 0, so
// that the rest of the day is never negative.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::once_flag g_tzOnce;
// Chooses the source of NowTicks: when true g_fixedTicks is the time, otherwise g_offsetTicks is
// added to the system time.
std::atomic<bool> g_fixed{false};
std::atomic<int64_t> g_fixedTicks{0};
std::atomic<int64_t> g_offsetTicks{0};

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With 0 days, no day is valid in a month that does not exist.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidCivil(int y, int m, int d, int hh, int mm, int ss, int64_t fractionTicks) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m) && hh >= 0 &&
         hh <= 23 && mm >= 0 && mm <= 59 && ss >= 0 && ss <= 59 && fractionTicks >= 0 &&
         fractionTicks < kTicksPerSecond;
}

// Checks nothing, so the fields must be valid already. 0001-01-01 gives day -719,162 + 719,162 = 0
// and thus tick 0.
int64_t TicksFromCivil(int y, int m, int d, int hh, int mm, int ss, int64_t fractionTicks) {
  const int64_t days = DaysFromCivil(y, m, d) + kDaysTo1970;
  const int64_t seconds = int64_t{hh} * 3600 + int64_t{mm} * 60 + ss;
  return days * kTicksPerDay + seconds * kTicksPerSecond + fractionTicks;
}

CivilTime CivilFromTicks(int64_t ticks) {
  CivilTime c;
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  int64_t rest = ticks - days * kTicksPerDay;
  CivilFromDays(days - kDaysTo1970, c.year, c.month, c.day);
  const int64_t secs = rest / kTicksPerSecond;
  c.fractionTicks = rest % kTicksPerSecond;
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  // The millisecond is part of fractionTicks, cut off rather than rounded, and must not be added
  // to it.
  c.millisecond = static_cast<int>(c.fractionTicks / kTicksPerMillisecond);
  // 0001-01-01 was a Monday.
  int64_t dow = (days + 1) % 7;
  // Sunday is 0. For days before year 1 the remainder can be negative: day -2 gives -1, which
  // becomes 6, a Saturday.
  if (dow < 0) dow += 7;
  c.dayOfWeek = static_cast<int>(dow);
  return c;
}

std::optional<int64_t> ParseTicks(const std::string& text) {
  // Digits only: from_chars alone would let a '-' through, and no tick count is before year 1.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const char* end = text.data() + text.size();
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // Rejects a number too large for 64 bits as well as trailing text such as "12a".
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string ToTicksText(int64_t ticks) { return std::to_string(ticks); }

namespace {

// Reads exactly n digits at text[pos]; advances pos.
bool ReadDigits(const std::string& text, size_t& pos, size_t n, int& out) {
  // On failure neither pos nor out has changed.
  if (pos + n > text.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char ch = text[pos + i];
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  out = v;
  pos += n;
  return true;
}

IsoParseResult IsoError(const std::string& text, const std::string& why) {
  return {std::nullopt, "bad local time \"" + text + "\": " + why +
                            " (expected YYYY-MM-DDTHH:MM:SS, e.g. 2026-12-22T10:00:00)"};
}

}  // namespace

IsoParseResult ParseIsoLocal(const std::string& text) {
  size_t pos = 0;
  int y = 0, mo = 0, d = 0, hh = 0, mi = 0, ss = 0;
  int64_t frac = 0;
  // Each length check stands before the read of the separator, and the || chain stops at the first
  // failure, so nothing past the end is read.
  if (!ReadDigits(text, pos, 4, y) || pos >= text.size() || text[pos++] != '-' ||
      !ReadDigits(text, pos, 2, mo) || pos >= text.size() || text[pos++] != '-' ||
      !ReadDigits(text, pos, 2, d)) {
    return IsoError(text, "the date must be YYYY-MM-DD");
  }
  // A date alone is accepted and means midnight. Seconds may be left out, and a fraction can only
  // follow seconds.
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') return IsoError(text, "a 'T' must separate date and time");
    ++pos;
    if (!ReadDigits(text, pos, 2, hh) || pos >= text.size() || text[pos++] != ':' ||
        !ReadDigits(text, pos, 2, mi)) {
      return IsoError(text, "the time must be HH:MM or HH:MM:SS");
    }
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadDigits(text, pos, 2, ss)) return IsoError(text, "the seconds must be two digits");
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t digits = 0;
        int64_t scale = kTicksPerSecond;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          // The seventh digit is worth one tick, so later digits are read but dropped. ".5" gives
          // 5 * 1,000,000 ticks.
          if (digits < 7) {
            scale /= 10;
            frac += (text[pos] - '0') * scale;
          }
          ++digits;
          ++pos;
        }
        if (digits == 0) return IsoError(text, "digits must follow the '.'");
      }
    }
  }
  if (pos != text.size()) {
    const char ch = text[pos];
    if (ch == 'Z' || ch == '+' || ch == '-') return IsoError(text, "a local time has no zone suffix");
    return IsoError(text, "unexpected text after the time");
  }
  // Ranges are checked only after the whole shape is right. ReadDigits can't yield a negative
  // number, so the time fields need only an upper limit.
  if (y < 1) return IsoError(text, "the year must be 0001 to 9999");
  if (mo < 1 || mo > 12) return IsoError(text, "the month must be 01 to 12");
  if (d < 1 || d > DaysInMonth(y, mo)) return IsoError(text, "that month has no such day");
  if (hh > 23 || mi > 59 || ss > 59) return IsoError(text, "the time of day is out of range");
  return {TicksFromCivil(y, mo, d, hh, mi, ss, frac), {}};
}

std::string FormatIsoLocal(int64_t ticks) {
  const CivilTime c = CivilFromTicks(ticks);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  std::string out = buf;
  // Padded to seven digits, then trimmed: 5,000,000 ticks print as ".5". The fraction is not zero
  // here, so the trimming loop stops at a digit other than '0'.
  if (c.fractionTicks != 0) {
    std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(c.fractionTicks));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

int64_t LocalClock::SystemNowTicks() {
  // localtime_r, unlike localtime, is not required to load the time zone itself.
  std::call_once(g_tzOnce, [] { tzset(); });
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  // tm counts years from 1900 and months from 0. The result follows the wall clock, so it can jump
  // back when daylight saving ends.
  return TicksFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        // A leap second (tm_sec 60) is folded into the last ordinary second.
                        local.tm_sec > 59 ? 59 : local.tm_sec, ts.tv_nsec / 100);
}

int64_t LocalClock::NowTicks() {
  // A fixed time ignores the offset.
  if (g_fixed.load()) return g_fixedTicks.load();
  return SystemNowTicks() + g_offsetTicks.load();
}

int LocalClock::DayOfMonth() { return CivilFromTicks(NowTicks()).day; }

void LocalClock::SetFixed(int64_t ticks) {
  // The ticks are stored before the flag, so a reader that sees the flag newly set also finds this
  // time.
  g_fixedTicks.store(ticks);
  g_fixed.store(true);
}

// Moves whichever source is in use. A negative ms moves the time back, and a fixed clock stays
// fixed.
void LocalClock::Advance(int64_t ms) {
  if (g_fixed.load()) {
    g_fixedTicks.fetch_add(ms * kTicksPerMillisecond);
  } else {
    g_offsetTicks.fetch_add(ms * kTicksPerMillisecond);
  }
}

void LocalClock::UseSystem() {
  g_fixed.store(false);
  // Drops earlier Advance calls too, so the plain system time returns.
  g_offsetTicks.store(0);
}

bool LocalClock::IsFixed() { return g_fixed.load(); }

}  // namespace eng
