/*
 * Keeps the sent messages and the value table in one shared object. Outgoing texts enter through
 * SendJson, and values set by SetValue or LoadValues are answered by GetJson; mutex_ guards both
 * stores and the record path. DeliverToGame runs the other way, into the active scene, and uses
 * none of that state.
 */
#include "sdk/DesktopSdk.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "sdk/SDKListener.h"

namespace sprout {

DesktopSdk& DesktopSdk::Instance() {
  static DesktopSdk sdk;
  return sdk;
}

// SDKInterface keeps a pointer it got here, so a later SetPresent(false) affects new lookups but
// not that kept pointer.
DesktopSdk* DesktopSdk::Find(const std::string& className) {
  DesktopSdk& sdk = Instance();
  return className == kClassName && sdk.present_ ? &sdk : nullptr;
}

void DesktopSdk::SendJson(const std::string& json) {
  engine::LogInfo("[sdk] SDK_SendJson " + json);
  std::lock_guard lock(mutex_);
  sent_.push_back(json);
  if (recordFile_.empty()) return;
  // Append mode keeps earlier lines. A failed open also fails the write, so one test afterwards
  // covers both, and the message stays in sent_ regardless.
  std::ofstream out(recordFile_, std::ios::app);
  out << json << '\n';
  if (!out) engine::LogWarning("[sdk] cannot record to " + recordFile_);
}

std::string DesktopSdk::GetJson(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  return it == values_.end() ? "" : it->second;
}

void DesktopSdk::SetValue(const std::string& name, const std::string& jsonText) {
  std::lock_guard lock(mutex_);
  values_[name] = jsonText;
}

bool DesktopSdk::LoadValues(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    engine::LogWarning("[sdk] " + path + " is not a JSON object of values; ignored");
    return false;
  }
  std::map<std::string, std::string> values;
  // {"a":"x","b":{"c":1}} stores a as x without quotes and b as {"c":1}.
  for (const auto& [name, value] : document.items()) values[name] = value.is_string() ? value.get<std::string>() : value.dump();
  std::lock_guard lock(mutex_);
  // Merges into the table: names in the file overwrite, others stay.
  for (auto& [name, value] : values) values_[name] = std::move(value);
  return true;
}

void DesktopSdk::SetRecordFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  recordFile_ = path;
}

std::vector<std::string> DesktopSdk::SentMessages() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

bool DesktopSdk::DeliverToGame(const std::string& objectName, const std::string& json) {
  engine::Node* node = engine::Scene::Active().Find(objectName);
  SDKListener* listener = node ? node->GetComponent<SDKListener>() : nullptr;
  if (!listener) return false;
  listener->OnReceiveSDK(json);
  return true;
}

}  // namespace sprout
