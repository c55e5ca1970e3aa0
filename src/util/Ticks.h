#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace sprout::ticks {

// A tick is 100 ns counted from 0001-01-01 00:00:00.
inline constexpr int64_t kPerSecond = 10'000'000;
inline constexpr int64_t kPerMillisecond = 10'000;
inline constexpr int64_t kUnixEpoch = 621'355'968'000'000'000;  // ticks of 1970-01-01 00:00:00

int64_t FromUtc(std::chrono::system_clock::time_point utc);
// The same instant on the local wall clock (the zone's offset at that instant added).
int64_t LocalFromUtc(std::chrono::system_clock::time_point utc);

// Whole seconds since 1970 of a UTC tick count, a half second going to the even neighbour.
int64_t UnixSecondsRoundedHalfEven(int64_t utcTicks);

}  // namespace sprout::ticks
