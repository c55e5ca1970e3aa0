#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace sprout::inspect {

struct LogLine {
  uint64_t sequence = 0;
  engine::LogLevel level = engine::LogLevel::Info;
  std::string message;
  std::string stackTrace;
  int64_t unixMilliseconds = 0;
};

// The engine log's most recent lines, kept from the moment it is made; each new
// line is also handed to `onLine`. Lines come from any thread, and may still
// arrive for a moment after the tail is gone: what they touch is shared with
// the listener.
class LogTail {
public:
  LogTail(size_t capacity, std::function<void(const LogLine &)> onLine);
  ~LogTail();
  LogTail(const LogTail &) = delete;
  LogTail &operator=(const LogTail &) = delete;

  std::vector<LogLine> Lines() const;

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  int listener_ = 0;
};

} // namespace sprout::inspect
