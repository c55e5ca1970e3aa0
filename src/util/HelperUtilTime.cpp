/*
 * Reads the system clock in several units and picks an address from the machine's network
 * interfaces.
 */
#include <ifaddrs.h>

#include <memory>

#include "util/HelperUtil.h"
#include "util/NetworkAddresses.h"
#include "util/Ticks.h"

namespace sprout {

std::string HelperUtil::GetTimeStamp() {
  return std::to_string(ticks::UnixSecondsRoundedHalfEven(ticks::FromUtc(std::chrono::system_clock::now())));
}

// Counts from local time, so the result is shifted by the zone offset, unlike GetTimeStamp: two
// hours ahead of UTC adds 7,200,000.
int64_t HelperUtil::GetMilliSecond() {
  return (ticks::LocalFromUtc(std::chrono::system_clock::now()) - ticks::kUnixEpoch) / ticks::kPerMillisecond;
}

int64_t HelperUtil::GetTimeTicks() { return ticks::LocalFromUtc(std::chrono::system_clock::now()); }

std::string HelperUtil::GetIP() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "0.0.0.0";
  // Frees the interface list only after the address has been taken from it.
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
  return LastUnicastAddress(list);
}

}  // namespace sprout
