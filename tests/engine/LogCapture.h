/*
 * Collects engine log lines into a public vector for tests to count by level or search by text.
 * The constructor registers a callback with the shared log and keeps the returned id, which the
 * destructor hands back.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/Log.h"

namespace sprout::testing {

// Every engine log line of the fixture's lifetime, with its level; stderr kept quiet.
class LogCapture {
 public:
  LogCapture() {
    engine::Log::Instance().SetStderr(false);
    id_ = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
      lines.push_back({l, m});
    });
  }
  ~LogCapture() {
    engine::Log::Instance().RemoveListener(id_);
    engine::Log::Instance().SetStderr(true);
  }
  // The callback holds this object's address and id_ names one registration, so a copy would
  // unregister the original's listener.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    engine::LogLevel level;
    std::string text;
  };
  std::vector<Line> lines;

  size_t Count(engine::LogLevel level) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.level == level;
    return n;
  }
  bool Contains(const std::string& part) const {
    for (const auto& l : lines)
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  int id_ = 0;
};

}  // namespace sprout::testing
