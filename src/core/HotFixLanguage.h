#pragma once

#include <map>
#include <memory>
#include <string>

namespace sprout {

// The few user-visible texts of the loading screen, before the scripts own all texts. Read from
// "Config/game_text" (a downloaded copy first, then the built-in one).
class HotFixLanguage {
 public:
  // The shared table; the first read creates and loads it.
  static std::shared_ptr<HotFixLanguage> Instance();

  // "" for a missing key.
  std::string LanguageText(const std::string& keyStr) const;
  // Adds each entry of the file whose key is not yet present.
  void LoadLanguageDict();
  // Forgets the shared table and empties this one.
  void Clear();

  std::map<std::string, std::string> LanguageDict;

 private:
  static inline std::shared_ptr<HotFixLanguage> instance;
};

}  // namespace sprout
