// Configuration texts: read through the app's core, written into the built-in
// resources.
#include <filesystem>
#include <fstream>
#include "core/ConfigFile.h"
#include "engine/AppPaths.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {

namespace fs = std::filesystem;

std::string JsonResTool::LoadConfigFile(const std::string& localPath, const std::string& strExtension) {
  // The qualifier matters: inside the class the bare name finds this member, which would call
  // itself without end.
  return sprout::LoadConfigFile(localPath, strExtension);
}

void JsonResTool::SaveConfigFile(const std::string& localPath, const std::string& josnData) {
  const fs::path target = fs::path(engine::AppPaths::resourcesFolder) / localPath;
  // Removing a file that is not there is no error, so a first save passes.
  fs::remove(target);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << josnData;
  // Flushed here because the destructor would swallow a write failure.
  if (!out.flush()) throw std::runtime_error("cannot write " + target.string());
}

}  // namespace sprout
