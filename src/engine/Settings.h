#pragma once

#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace sprout::engine {

// Persistent key/value settings (text, 32-bit integer, float), kept in one JSON file of our own.
// Changes live in memory until Save(), which replaces the file atomically. The file is read on
// first use (AppPaths::settingsFile) or by Load(path). Reading a key under another type than it
// was stored with gives the default, as a missing key does.
class Settings {
 public:
  static Settings& Instance();

  // Replaces the settings in memory with the file's. A missing file reads as empty; so does an
  // unreadable one, with one log line, and its bytes are kept beside it as "<file>.corrupt".
  void Load(const std::string& path);
  // Writes every setting to the file; false (and a log line) when there is no file or it fails.
  bool Save();
  std::string Path();

  void SetString(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  std::string GetString(const std::string& key, const std::string& defaultValue = "");
  int GetInt(const std::string& key, int defaultValue = 0);
  float GetFloat(const std::string& key, float defaultValue = 0.0f);

  bool HasKey(const std::string& key);
  void DeleteKey(const std::string& key);
  void DeleteAll();

 private:
  using Value = std::variant<std::string, int, float>;

  Settings() = default;
  void EnsureLoaded();
  void LoadLocked(const std::string& path);
  template <typename T>
  T Get(const std::string& key, const T& defaultValue);
  void Set(const std::string& key, Value value);

  std::recursive_mutex mutex_;
  bool loaded_ = false;
  std::string path_;
  std::map<std::string, Value> values_;
};

}  // namespace sprout::engine
