#include "modes/ChallengeClock.h"

#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "profile/StoredKeys.h"

namespace kel::challenge_clock {

int64_t StoredStartTicks() {
  const std::string stored =
      eng::Prefs::GetStringOr(keys::MASTER_STRIKE_TIME, keys::DEFAULT_MASTER_STRIKE_TIME);
  if (auto start = eng::ParseTicks(stored)) return *start;
  eng::Log::Warn("master_strike_time \"", stored, "\" is not a tick count; reading it as missing");
  return *eng::ParseTicks(keys::DEFAULT_MASTER_STRIKE_TIME);
}

int64_t RemainingMs(int64_t nowTicks, int64_t lastTicks, int64_t waitMs) {
  // Both are tick counts of years 1 to 9999 or a parsed 64-bit value: the difference cannot wrap
  // for non-negative inputs, and C++ division truncates toward zero.
  return waitMs - (nowTicks - lastTicks) / eng::kTicksPerMillisecond;
}

bool IsReadyNow() { return IsReady(RemainingMs(eng::LocalClock::NowTicks(), StoredStartTicks())); }

std::string CountdownText(int64_t remainingMs) {
  if (remainingMs < 0) remainingMs = 0;
  const long long hours = remainingMs / 3'600'000;
  const long long minutes = remainingMs % 3'600'000 / 60'000;
  const long long seconds = remainingMs % 60'000 / 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldh %02lldm %02llds", hours, minutes, seconds);
  return buf;
}

}  // namespace kel::challenge_clock
