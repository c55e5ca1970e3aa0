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

}  // namespace sprout::lua
