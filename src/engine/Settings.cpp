/*
 * Keeps typed settings in memory and stores them as JSON. The first access reads
 * AppPaths::settingsFile unless Load has already named a file; from then on reads and changes
 * touch only the map, and they reach the settings file only through Save. EnsureLoaded and
 * LoadLocked expect their caller to hold mutex_, which makes the first load and the operation that
 * caused it one step.
 */
#include "engine/Settings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/AppPaths.h"
#include "engine/AtomicWrite.h"
#include "engine/Log.h"

namespace sprout::engine {

namespace {

using Json = nlohmann::json;

// {"version": 1, "values": {"key": {"string": "text"}, "n": {"int": 3}, "f": {"float": 0.5}}}
constexpr int kFormatVersion = 1;

bool ReadFile(const std::string& path, std::string& bytes) {
  // Binary mode keeps the bytes unchanged, so a copy of a damaged file matches the original.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  bytes = std::move(out).str();
  return true;
}

}  // namespace

Settings& Settings::Instance() {
  static Settings settings;
  return settings;
}

void Settings::Load(const std::string& path) {
  std::lock_guard lock(mutex_);
  LoadLocked(path);
}

void Settings::EnsureLoaded() {
  if (!loaded_) LoadLocked(AppPaths::settingsFile);
}

void Settings::LoadLocked(const std::string& path) {
  // Set before anything can fail, so a missing or damaged file is not tried again on each access.
  loaded_ = true;
  path_ = path;
  // Loading replaces the map, so changes not yet saved are dropped.
  values_.clear();
  std::string bytes;
  if (path.empty()) return;
  std::error_code ec;
  // With an error code, a failed check returns false instead of throwing and is treated as a
  // missing file.
  if (!std::filesystem::exists(path, ec)) {
    LogInfo("Settings file " + path + " not found; starting with no stored settings");
    return;
  }
  if (!ReadFile(path, bytes)) {
    LogWarning("Settings file " + path + " cannot be read; starting with no stored settings");
    return;
  }

  std::string problem;
  // The last argument turns parse exceptions off; bad input comes back as a discarded value.
  Json document = Json::parse(bytes, nullptr, false);
  if (document.is_discarded()) {
    problem = "not valid JSON";
  } else if (!document.is_object() || document.value("version", 0) != kFormatVersion ||
             !document.contains("values") || !document["values"].is_object()) {
    problem = "not a settings document of version " + std::to_string(kFormatVersion);
  } else {
    int skipped = 0;
    for (auto& [key, entry] : document["values"].items()) {
      // Each entry carries exactly one type tag, so {"int": 3, "float": 3.0} is skipped as
      // ambiguous.
      if (!entry.is_object() || entry.size() != 1) {
        ++skipped;
      } else if (entry.contains("string") && entry["string"].is_string()) {
        values_[key] = entry["string"].get<std::string>();
      } else if (entry.contains("int") && entry["int"].is_number_integer() &&
                 entry["int"].get<int64_t>() == static_cast<int>(entry["int"].get<int64_t>())) {
        // Only values that survive narrowing to int get here: 5000000000 would become 705032704,
        // differs and is skipped.
        values_[key] = static_cast<int>(entry["int"].get<int64_t>());
      } else if (entry.contains("float") && entry["float"].is_number() &&
                 std::isfinite(entry["float"].get<float>())) {
        // Whole numbers are accepted too: {"float": 3} loads as 3.0.
        values_[key] = entry["float"].get<float>();
      } else {
        ++skipped;
      }
    }
    if (skipped > 0) problem = std::to_string(skipped) + " malformed entries skipped";
  }
  if (problem.empty()) return;

  // The original is copied aside because the next Save writes only the entries that were
  // understood, and the rest would be lost.
  std::string keptAs = path + ".corrupt";
  std::string error;
  if (!WriteFileAtomically(keptAs, bytes, error)) keptAs = "(not kept: " + error + ")";
  LogWarning("Settings file " + path + " is unreadable (" + problem + "); read " + std::to_string(values_.size()) +
             " settings, original kept as " + keptAs);
}

bool Settings::Save() {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  if (path_.empty()) {
    LogWarning("Settings not saved: no settings file is set");
    return false;
  }
  Json values = Json::object();
  for (auto& [key, value] : values_) {
    // A value holds one type at a time, so one branch at most applies. The double braces build a
    // one-member object such as {"int": 3}, the shape LoadLocked accepts.
    if (auto* text = std::get_if<std::string>(&value)) values[key] = {{"string", *text}};
    if (auto* number = std::get_if<int>(&value)) values[key] = {{"int", *number}};
    if (auto* real = std::get_if<float>(&value)) values[key] = {{"float", *real}};
  }
  Json document = {{"version", kFormatVersion}, {"values", std::move(values)}};
  // Replacement keeps invalid UTF-8 in a stored text from making the whole file unwritable.
  std::string bytes = document.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::string error;
  // A failed write leaves the map as it is, so a later Save can try again.
  if (!WriteFileAtomically(path_, bytes, error)) {
    LogWarning("Settings not saved: " + error);
    return false;
  }
  return true;
}

std::string Settings::Path() {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  return path_;
}

template <typename T>
T Settings::Get(const std::string& key, const T& defaultValue) {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // Types are not converted: a key stored with SetInt gives GetFloat its default, just as a
  // missing key does.
  const T* value = std::get_if<T>(&it->second);
  return value ? *value : defaultValue;
}

void Settings::Set(const std::string& key, Value value) {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  // A new value replaces the old one whatever its type, so a key can change from int to string.
  values_[key] = std::move(value);
}

// The parameter's type picks the stored type, and locking is left to Set.
void Settings::SetString(const std::string& key, const std::string& value) { Set(key, value); }
void Settings::SetInt(const std::string& key, int value) { Set(key, value); }
void Settings::SetFloat(const std::string& key, float value) { Set(key, value); }

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
  return Get<std::string>(key, defaultValue);
}
int Settings::GetInt(const std::string& key, int defaultValue) { return Get<int>(key, defaultValue); }
float Settings::GetFloat(const std::string& key, float defaultValue) { return Get<float>(key, defaultValue); }

bool Settings::HasKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  // True for a value of any type, so a typed getter may still return its default.
  return values_.contains(key);
}

void Settings::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  values_.erase(key);
}

void Settings::DeleteAll() {
  std::lock_guard lock(mutex_);
  EnsureLoaded();
  // The loaded state and path stay, so the old values are not read back in; the file keeps them
  // until Save.
  values_.clear();
}

}  // namespace sprout::engine
