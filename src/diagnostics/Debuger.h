#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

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

  // A debugging line from start to end (or a ray from start along dir) in the scene, red unless a
  // colour is given, for `duration` scaled seconds (0: this frame). Given a depth test (the
  // five-argument form), it is drawn only while EnableLog is on.
  static void DrawLine(engine::Vector3 start, engine::Vector3 end, std::optional<engine::Color> color = std::nullopt,
                       std::optional<float> duration = std::nullopt, std::optional<bool> depthTest = std::nullopt);
  static void DrawRay(engine::Vector3 start, engine::Vector3 dir, std::optional<engine::Color> color = std::nullopt,
                      std::optional<float> duration = std::nullopt, std::optional<bool> depthTest = std::nullopt);
};

}  // namespace sprout
