#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sprout::engine {

enum class LogLevel { Info, Warning, Error, Exception, Assert };

std::string_view LogLevelName(LogLevel level);

// The engine-wide log. Every line goes to stderr (and a file when one is set) and to the
// log-message listeners, which the exception capture subscribes to.
class Log {
 public:
  using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogLevel level)>;

  static Log& Instance();

  void Write(LogLevel level, std::string_view message, std::string_view stackTrace = {});

  // The global switch: when off, every level is dropped before any listener sees it.
  bool Enabled() const { return enabled_.load(); }
  void SetEnabled(bool on) { enabled_.store(on); }

  int AddListener(Listener listener);
  void RemoveListener(int id);

  // Mirror of every line to a file (append); an empty path stops mirroring.
  bool SetFile(const std::string& path);
  // Quiet keeps stderr clean (tests, tools) while listeners and the file still receive lines.
  void SetStderr(bool on) { stderr_.store(on); }

 private:
  Log() = default;

  std::atomic<bool> enabled_{true};
  std::atomic<bool> stderr_{true};
  std::recursive_mutex mutex_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListenerId_ = 1;
  std::FILE* file_ = nullptr;
};

inline void LogInfo(std::string_view m) { Log::Instance().Write(LogLevel::Info, m); }
inline void LogWarning(std::string_view m) { Log::Instance().Write(LogLevel::Warning, m); }
inline void LogError(std::string_view m, std::string_view stack = {}) { Log::Instance().Write(LogLevel::Error, m, stack); }
inline void LogException(std::string_view m, std::string_view stack = {}) {
  Log::Instance().Write(LogLevel::Exception, m, stack);
}

}  // namespace sprout::engine
