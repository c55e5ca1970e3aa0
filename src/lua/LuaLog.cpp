/*
 * Writes log lines with a time and frame prefix and strips that prefix again. The two functions
 * must agree on the layout, so a change to the format in Log needs the same change in
 * WithoutLogPrefix.
 */
#include "lua/LuaLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/Time.h"

namespace sprout::lua {

void Log(engine::LogLevel level, std::string_view text) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d.%03d][f %lld] ", local.tm_hour, local.tm_min, local.tm_sec,
                millis, static_cast<long long>(engine::Time::frameCount));
  engine::Log::Instance().Write(level, std::string(prefix) + std::string(text));
}

std::string_view WithoutLogPrefix(std::string_view line) {
  auto digits = [&](size_t at, size_t count) {
    // These length checks run before the substr calls below, which would throw if they started
    // past the end of a short line.
    if (at + count > line.size()) return false;
    for (size_t k = at; k < at + count; ++k)
      if (line[k] < '0' || line[k] > '9') return false;
    return true;
  };
  // "[hh:mm:ss.mmm][f N] "
  if (!digits(1, 2) || !digits(4, 2) || !digits(7, 2) || !digits(10, 3) || line.substr(0, 1) != "[" ||
      line.substr(3, 1) != ":" || line.substr(6, 1) != ":" || line.substr(9, 1) != "." || line.substr(13, 4) != "][f ")
    return line;
  size_t at = 17;
  size_t frameDigits = 0;
  while (digits(at + frameDigits, 1)) ++frameDigits;
  // For "[01:02:03.456][f 120] text" the frame number takes 17 to 19 and "] " takes 20 and 21, so
  // the text starts at 22.
  if (frameDigits == 0 || line.substr(at + frameDigits, 2) != "] ") return line;
  return line.substr(at + frameDigits + 2);
}

}  // namespace sprout::lua
