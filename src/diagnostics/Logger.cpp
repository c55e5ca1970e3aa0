/*
 * Writes the framework's log lines to the engine log, each with a time and frame prefix. The
 * public calls drop missing values, and Log and LogWarning also need useLog; what remains goes
 * through the Write functions, which add the prefix. FormatPositional works on its own, and
 * GameExeption uses it directly.
 */
#include "diagnostics/Logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/Log.h"
#include "engine/Time.h"

namespace sprout {

// Time of day and frame number before every framework line, so a log reads against the frames.
static std::string Prefixed(const std::string& text) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Derived from the same instant as the seconds, so the two cannot straddle a second boundary.
  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d.%03d][%lld] ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms,
                static_cast<long long>(engine::Time::frameCount));
  return prefix + text;
}

void Logger::WriteInfo(const std::string& text) { engine::LogInfo(Prefixed(text)); }
void Logger::WriteWarning(const std::string& text) { engine::LogWarning(Prefixed(text)); }
void Logger::WriteError(const std::string& text) { engine::LogError(Prefixed(text)); }

void Logger::Log(const std::optional<std::string>& value) {
  if (value && useLog) WriteInfo(*value);
}

void Logger::LogWarning(const std::optional<std::string>& value) {
  if (value && useLog) WriteWarning(*value);
}

void Logger::LogError(const std::optional<std::string>& value) {
  if (value) WriteError(*value);
}

std::string Logger::FormatPositional(std::string_view format, std::initializer_list<std::string> args) {
  std::vector<const std::string*> list;
  // Pointers suffice, since the argument strings live until the call returns.
  for (const auto& a : args) list.push_back(&a);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // Doubled braces are handled before placeholders, so "{{0}}" comes out as "{0}" and is not
    // substituted.
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') { out += '{'; ++i; continue; }
    if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') { out += '}'; ++i; continue; }
    if (c == '{') {
      size_t close = format.find('}', i);
      // Without a closing brace the inner text is empty, fails the digits test, and the brace is
      // copied as it stands.
      std::string_view inner = close == std::string_view::npos ? std::string_view{} : format.substr(i + 1, close - i - 1);
      bool digits = !inner.empty() && inner.find_first_not_of("0123456789") == std::string_view::npos;
      if (digits) {
        size_t index = std::stoul(std::string(inner));
        // Jumping to the closing brace skips the placeholder, and inserted text is never scanned
        // again. With two arguments "{7}" fails the test and is copied character by character.
        if (index < list.size()) { out += *list[index]; i = close; continue; }
      }
    }
    out += c;
  }
  return out;
}

}  // namespace sprout
