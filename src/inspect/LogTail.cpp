/*
 * Keeps the newest log lines in a bounded queue and hands each new one on. The queue, its mutex
 * and the handler live in a block that the log listener co-owns, so a line still on its way when
 * the tail is destroyed finds them alive.
 */
#include "inspect/LogTail.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace sprout::inspect {

struct LogTail::Shared {
  size_t capacity;
  std::function<void(const LogLine &)> onLine;
  std::mutex mutex;
  std::deque<LogLine> lines;
  uint64_t nextSequence = 1;

  void Add(const std::string &message, const std::string &stackTrace,
           engine::LogLevel level) {
    using namespace std::chrono;
    LogLine line{
        0, level, message, stackTrace,
        duration_cast<milliseconds>(system_clock::now().time_since_epoch())
            .count()};
    {
      std::lock_guard lock(mutex);
      line.sequence = nextSequence++;
      lines.push_back(line);
      if (lines.size() > capacity)
        lines.pop_front();
    }
    // Called after the lock is released, so the handler may call Lines(); lines from two threads
    // may therefore be handed on out of sequence order.
    if (onLine)
      onLine(line);
  }
};

LogTail::LogTail(size_t capacity, std::function<void(const LogLine &)> onLine)
    : shared_(std::make_shared<Shared>()) {
  shared_->capacity = capacity;
  shared_->onLine = std::move(onLine);
  listener_ = engine::Log::Instance().AddListener(
      [shared = shared_](
          const std::string &message, const std::string &stackTrace,
          engine::LogLevel level) { shared->Add(message, stackTrace, level); });
}

LogTail::~LogTail() { engine::Log::Instance().RemoveListener(listener_); }

std::vector<LogLine> LogTail::Lines() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->lines.begin(), shared_->lines.end()};
}

} // namespace sprout::inspect
