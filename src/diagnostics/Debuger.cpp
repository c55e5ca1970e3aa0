/*
 * Passes script log lines and debug lines on to the engine's log and line drawer. The on/off state
 * is held by engine::Log, while the cached lines sit in a static list that FPSDisplay prints and
 * trims.
 */
#include "diagnostics/Debuger.h"

#include "engine/DebugLines.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace sprout {

namespace {

std::string WithContext(const std::string& message, const engine::Node* context) {
  return context ? message + " (" + context->Path() + ")" : message;
}

}  // namespace

bool Debuger::EnableLog() { return engine::Log::Instance().Enabled(); }

void Debuger::SetEnableLog(bool on) { engine::Log::Instance().SetEnabled(on); }

void Debuger::Log(const std::string& message, const engine::Node* context) {
  // Testing the switch first avoids building the node's path for a line that would be dropped.
  if (EnableLog()) engine::LogInfo(WithContext(message, context));
}

void Debuger::LogWarning(const std::string& message, const engine::Node* context) {
  engine::LogWarning(WithContext(message, context));
}

void Debuger::LogError(const std::string& message, const engine::Node* context) {
  engine::LogError(WithContext(message, context));
}

void Debuger::LogCache(const std::string& message) {
  Log(message);
  // Caching depends on EnableCache alone, so a line is kept even while EnableLog is off.
  if (EnableCache) CacheLogList.push_back(message);
}

void Debuger::ClearCache() { CacheLogList.clear(); }

void Debuger::DrawLine(engine::Vector3 start, engine::Vector3 end, std::optional<engine::Color> color,
                       std::optional<float> duration, std::optional<bool> depthTest) {
  // What counts is whether depthTest was given, not its value: an explicit false is also dropped
  // while logging is off.
  if (depthTest && !EnableLog()) return;
  engine::DebugLines::Instance().Add(start, end, color.value_or(engine::Color{1, 0, 0, 1}), duration.value_or(0.0f),
                                     depthTest.value_or(true));
}

void Debuger::DrawRay(engine::Vector3 start, engine::Vector3 dir, std::optional<engine::Color> color,
                      std::optional<float> duration, std::optional<bool> depthTest) {
  DrawLine(start, start + dir, color, duration, depthTest);
}

}  // namespace sprout
