// Time stamps round half to even; tick counts follow the local wall clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "util/HelperUtil.h"
#include "util/Ticks.h"

namespace sprout::testing {
namespace {

using ticks::kPerSecond;
using ticks::kUnixEpoch;

// Exact halves go to the even second on both sides of the epoch, and a single tick either way
// decides the rest. Truncating would fail the 1.5 case, and always rounding halves up would fail
// the 2.5 case.
TEST(HelperUtilTime, UnixSecondsRoundHalfToEven) {
  struct Case {
    int64_t ticksAfterEpoch;
    int64_t seconds;
  };
  const Case cases[] = {
      {0, 0},
      {kPerSecond / 2, 0},                   // 0.5 -> 0 (even)
      {kPerSecond + kPerSecond / 2, 2},      // 1.5 -> 2 (even)
      {2 * kPerSecond + kPerSecond / 2, 2},  // 2.5 -> 2, not 3
      {kPerSecond / 2 + 1, 1},               // just above a half
      {kPerSecond / 2 - 1, 0},               // just below a half
      {kPerSecond * 1700000000 + 9999999, 1700000001},  // 0.9999999 rounds up, not truncated
      {-kPerSecond / 2, 0},                  // -0.5 -> 0
      {-kPerSecond - kPerSecond / 2, -2},    // -1.5 -> -2
  };
  for (const auto& c : cases)
    EXPECT_EQ(ticks::UnixSecondsRoundedHalfEven(kUnixEpoch + c.ticksAfterEpoch), c.seconds) << c.ticksAfterEpoch;
}

TEST(HelperUtilTime, TicksCountFromYearOne) {
  using namespace std::chrono;
  // A default time point is the Unix epoch. From there each second adds 10,000,000 ticks, so the
  // 946684800 seconds below add 9466848000000000.
  EXPECT_EQ(ticks::FromUtc(system_clock::time_point{}), kUnixEpoch);
  // 2000-01-01 00:00:00 UTC is 630822816000000000 ticks.
  EXPECT_EQ(ticks::FromUtc(system_clock::time_point{seconds{946684800}}), 630822816000000000);
}

// Switches the process-wide time zone for one block and puts the previous one back on leaving it,
// so later tests see the zone they started with.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string, because the pointer from getenv may not survive the setenv that
    // follows.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library pick up the changed variable.
    tzset();
  }
  ~ZoneScope() {
    if (saved_.empty()) unsetenv("TZ");
    else setenv("TZ", saved_.c_str(), 1);
    tzset();
  }

 private:
  std::string saved_;
};

TEST(HelperUtilTime, LocalTicksCarryTheZoneOffset) {
  using namespace std::chrono;
  const auto instant = system_clock::time_point{seconds{1700000000}};
  {
    ZoneScope zone("UTC0");
    EXPECT_EQ(ticks::LocalFromUtc(instant), ticks::FromUtc(instant));
  }
  {
    // POSIX zone texts count hours west of UTC as positive, so -8 means local time is ahead.
    ZoneScope zone("CST-8");  // eight hours east
    EXPECT_EQ(ticks::LocalFromUtc(instant) - ticks::FromUtc(instant), 8 * 3600 * kPerSecond);
    // The two clocks are read one after the other, hence a tolerance of five seconds instead of
    // equality.
    const int64_t ms = HelperUtil::GetMilliSecond();
    const int64_t utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(double(ms - utcMs), 8.0 * 3600 * 1000, 5000.0) << "milliseconds include the offset";
    // 10,000 ticks make a millisecond; taking off the epoch turns the count since year one into
    // one since 1970.
    EXPECT_NEAR(double(HelperUtil::GetTimeTicks() / 10000 - kUnixEpoch / 10000), double(ms), 5000.0);
  }
}

TEST(HelperUtilTime, TimeStampIsTheCurrentUnixSecond) {
  const auto before = std::time(nullptr);
  const std::string stamp = HelperUtil::GetTimeStamp();
  const auto after = std::time(nullptr);
  ASSERT_FALSE(stamp.empty());
  // Digits only, so stoll below reads the whole text and not just a leading part.
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  const long long value = std::stoll(stamp);
  EXPECT_GE(value, before);
  EXPECT_LE(value, after + 1) << "rounding may reach the next second";
}

}  // namespace
}  // namespace sprout::testing
