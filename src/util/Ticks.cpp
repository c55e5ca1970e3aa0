/*
 * Converts system clock times to 100 ns tick counts, in UTC or local time, and rounds tick counts
 * to Unix seconds.
 */
#include "util/Ticks.h"

#include <ctime>

namespace sprout::ticks {

int64_t FromUtc(std::chrono::system_clock::time_point utc) {
  auto sinceEpoch = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, kPerSecond>>>(
      utc.time_since_epoch());
  return kUnixEpoch + sinceEpoch.count();
}

int64_t LocalFromUtc(std::chrono::system_clock::time_point utc) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(utc);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is in seconds east of UTC, so zones west of it subtract.
  return FromUtc(utc) + int64_t(local.tm_gmtoff) * kPerSecond;
}

int64_t UnixSecondsRoundedHalfEven(int64_t utcTicks) {
  int64_t sinceEpoch = utcTicks - kUnixEpoch;
  int64_t whole = sinceEpoch / kPerSecond;
  int64_t rest = sinceEpoch % kPerSecond;
  if (rest < 0) {  // floor for instants before 1970
    rest += kPerSecond;
    --whole;
  }
  const int64_t half = kPerSecond / 2;
  // For -1.5 s the floor gives whole = -2 and rest = half; -2 is even, so it stays.
  if (rest > half || (rest == half && whole % 2 != 0)) ++whole;
  return whole;
}

}  // namespace sprout::ticks
