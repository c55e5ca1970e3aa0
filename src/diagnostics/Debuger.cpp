#include "diagnostics/Debuger.h"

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
  if (EnableCache) CacheLogList.push_back(message);
}

void Debuger::ClearCache() { CacheLogList.clear(); }

}  // namespace sprout
