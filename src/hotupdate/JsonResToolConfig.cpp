// Configuration texts: a downloaded copy in the data folder wins over the built-in resource.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/AppPaths.h"
#include "engine/BuiltinResources.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {

namespace fs = std::filesystem;

// An empty local copy still counts as found and returns empty text. The built-in resource is asked
// for by localPath alone, without strExtension, and when neither exists the result is an empty
// string, not an error.
std::string JsonResTool::LoadConfigFile(const std::string& localPath, const std::string& strExtension) {
  if (!engine::AppPaths::dataFolder.empty()) {
    const std::string local = engine::AppPaths::dataFolder + "/" + localPath + strExtension;
    std::error_code ec;
    // The error_code form turns a missing path into false instead of an exception.
    if (fs::is_regular_file(local, ec)) {
      std::ifstream in(local, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is not part of the text
      return text;
    }
  }
  return engine::BuiltinResources::LoadText(localPath).value_or("");
}

void JsonResTool::SaveConfigFile(const std::string& localPath, const std::string& josnData) {
  const fs::path target = fs::path(engine::AppPaths::resourcesFolder) / localPath;
  fs::remove(target);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << josnData;
  // Flushing here brings out a failed open or a full disk while it can still be thrown; the
  // destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
}

}  // namespace sprout
