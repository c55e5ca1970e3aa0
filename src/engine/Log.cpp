/*
 * Sends each message to stderr and an optional file, then to the registered listeners. One mutex
 * guards the file and the listener list, while the two switches are atomics. Write copies the
 * listener list under the lock and calls the copies after releasing it.
 */
#include "engine/Log.h"

#include <cstdio>

namespace sprout::engine {

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "Log";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
    case LogLevel::Exception: return "Exception";
    case LogLevel::Assert: return "Assert";
  }
  return "Log";
}

Log& Log::Instance() {
  static Log log;
  return log;
}

void Log::Write(LogLevel level, std::string_view message, std::string_view stackTrace) {
  if (!Enabled()) return;
  // The views need not end in a zero byte, so they are copied into strings before %s prints them.
  std::string text(message);
  std::string stack(stackTrace);
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    if (stderr_.load()) {
      std::fprintf(stderr, "[%s] %s\n", LogLevelName(level).data(), text.c_str());
      if (!stack.empty()) std::fprintf(stderr, "%s\n", stack.c_str());
    }
    if (file_) {
      std::fprintf(file_, "[%s] %s\n", LogLevelName(level).data(), text.c_str());
      if (!stack.empty()) std::fprintf(file_, "%s\n", stack.c_str());
      // Flushed per message, so the file has it even if the process dies right after.
      std::fflush(file_);
    }
    listeners.reserve(listeners_.size());
    for (auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  // Listeners run outside the lock so one may log again without deadlock.
  for (auto& listener : listeners) listener(text, stack, level);
}

int Log::AddListener(Listener listener) {
  std::lock_guard lock(mutex_);
  int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

// A Write that has already copied the list may still call this listener afterwards; an unknown id
// does nothing.
void Log::RemoveListener(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](auto& entry) { return entry.first == id; });
}

bool Log::SetFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The old file is closed first, so a failed open returns false and leaves mirroring off.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

}  // namespace sprout::engine
