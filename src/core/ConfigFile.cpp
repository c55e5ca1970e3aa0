/*
 * Each call looks on disk again and keeps nothing, so a file replaced during the run is seen by
 * the next call.
 */
#include "core/ConfigFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/AppPaths.h"
#include "engine/BuiltinResources.h"

namespace sprout {

std::string LoadConfigFile(const std::string& localPath, const std::string& strExtension) {
  if (!engine::AppPaths::dataFolder.empty()) {
    const std::string local = engine::AppPaths::dataFolder + "/" + localPath + strExtension;
    std::error_code ec;
    if (std::filesystem::is_regular_file(local, ec)) {
      std::ifstream in(local, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is not part of the text
      return text;
    }
  }
  // The built-in text is looked up without strExtension; only the file on disk carries it.
  return engine::BuiltinResources::LoadText(localPath).value_or("");
}

}  // namespace sprout
