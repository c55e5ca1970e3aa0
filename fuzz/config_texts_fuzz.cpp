// The configuration texts a data folder may hold, on arbitrary bytes: "Config/app_config.txt" is
// applied whole or refused whole, "Config/game_text.txt" adds what it can; neither crashes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "boot/Main.h"
#include "core/HotFixLanguage.h"
#include "engine/AppPaths.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

const fs::path& DataFolder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("sprout-config-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(f / "Config");
    sprout::engine::AppPaths::Set((f / "app").string(), f.string(), (f / "settings.json").string());
    sprout::engine::Log::Instance().SetStderr(false);
    return f;
  }();
  return folder;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const fs::path& folder = DataFolder();
  Write(folder / "Config/app_config.txt", text);
  Write(folder / "Config/game_text.txt", text);

  // The component stands alone: reading its configuration needs no node or frame.
  const Main defaults;
  Main main;
  main.InitMain();
  const bool changed = main.addressType != defaults.addressType || main.bagVersion != defaults.bagVersion ||
                       main.isHotfix != defaults.isHotfix || main.sdkType != defaults.sdkType ||
                       main.isAdPlus != defaults.isAdPlus;
  // Only a JSON array can be applied; anything else must leave every value as it was.
  if (changed && !nlohmann::json::parse(text, nullptr, false).is_array()) std::abort();

  HotFixLanguage table;
  table.LoadLanguageDict();
  for (const auto& [key, value] : table.LanguageDict)
    if (table.LanguageText(key) != value) std::abort();
  return 0;
}
