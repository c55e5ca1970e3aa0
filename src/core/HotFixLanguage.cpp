/*
 * Loads the texts on the first Instance call into a map that lookups then read. A missing or
 * malformed file leaves an empty table, and Instance does not load again until Clear drops it.
 */
#include "core/HotFixLanguage.h"

#include <nlohmann/json.hpp>

#include "core/ConfigFile.h"
#include "diagnostics/Logger.h"

namespace sprout {

std::shared_ptr<HotFixLanguage> HotFixLanguage::Instance() {
  if (!instance) {
    instance = std::make_shared<HotFixLanguage>();
    instance->LoadLanguageDict();
  }
  return instance;
}

std::string HotFixLanguage::LanguageText(const std::string& keyStr) const {
  const auto it = LanguageDict.find(keyStr);
  return it == LanguageDict.end() ? "" : it->second;
}

void HotFixLanguage::LoadLanguageDict() {
  const std::string text = LoadConfigFile("Config/game_text", ".txt");
  if (text.empty()) return;
  // With exceptions off, bad JSON gives a discarded value, which is no array and so ends in the
  // error below.
  const auto entries = nlohmann::json::parse(text, nullptr, false);
  if (!entries.is_array()) {
    Logger::LogError("Config/game_text is not a JSON array of texts");
    return;
  }
  for (const auto& entry : entries) {
    const bool valid = entry.is_object() && entry.contains("strName") && entry["strName"].is_string() &&
                       entry.contains("strText") && entry["strText"].is_string();
    if (!valid) {
      Logger::LogError("Config/game_text: an entry without string \"strName\" and \"strText\" is skipped");
      continue;
    }
    LanguageDict.try_emplace(entry["strName"].get<std::string>(), entry["strText"].get<std::string>());
  }
}

void HotFixLanguage::Clear() {
  LanguageDict.clear();
  // Last, because this may free the very object Clear runs on if no caller holds another pointer
  // to it.
  instance.reset();
}

}  // namespace sprout
