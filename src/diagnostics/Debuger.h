#pragma once

#include <string>
#include <vector>

namespace sprout::engine {
class Node;
}

namespace sprout {

// The scripts' log channel. Its switch is the engine log's own, so turning it off silences the
// whole engine log, not only these lines.
class Debuger {
 public:
  static bool EnableLog();
  static void SetEnableLog(bool on);

  // Kept for the performance overlay, which turns caching on and trims the list itself.
  static inline bool EnableCache = false;
  static inline std::vector<std::string> CacheLogList;

  // context, when given, is the node the message is about; its path goes beside the line.
  static void Log(const std::string& message, const engine::Node* context = nullptr);
  static void LogWarning(const std::string& message, const engine::Node* context = nullptr);
  static void LogError(const std::string& message, const engine::Node* context = nullptr);
  static void LogCache(const std::string& message);
  static void ClearCache();
};

}  // namespace sprout
