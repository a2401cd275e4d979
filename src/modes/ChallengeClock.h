#pragma once
#include <cstdint>
#include <string>

// The strike challenge's day of waiting, in whole milliseconds worked out from 64-bit ticks. The
// challenge scene and the menu's readiness test both read the stored start time through here.
namespace kel::challenge_clock {

inline constexpr int64_t kWaitMiliSeconds = 86'400'000;

// The stored "master_strike_time". A value that is not a whole tick count is logged and read as
// missing, that is as the fixed default of April 2019: the challenge is then ready.
int64_t StoredStartTicks();

// Milliseconds still to wait: wait - (now - last) / 10,000, truncated toward zero.
int64_t RemainingMs(int64_t nowTicks, int64_t lastTicks, int64_t waitMs = kWaitMiliSeconds);
// Ready once more than the whole wait has gone by.
inline bool IsReady(int64_t remainingMs) { return remainingMs < 0; }
// The stored start against the local clock.
bool IsReadyNow();

// "23h 05m 09s": hours without a leading zero (and beyond 23 when the clock was set back),
// minutes and seconds in two digits. A negative wait shows as 0h 00m 00s.
std::string CountdownText(int64_t remainingMs);

}  // namespace kel::challenge_clock
