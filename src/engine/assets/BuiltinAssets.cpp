/*
 * Turns logical resource names into decoded assets, with one process-wide cache between the files
 * and the callers. Load and LoadAll resolve a name to files, send each through Decoded, which
 * reads and decodes on a cache miss, and then pick out the objects of the requested type. A
 * ResourceRequest stores just the name, the type and the starting frame; its loading is an
 * ordinary Load that GetAsset runs on the calling thread.
 */
#include "engine/assets/BuiltinAssets.h"

#include <algorithm>

#include "engine/AppPaths.h"
#include "engine/BuiltinResources.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/assets/AssetFiles.h"

namespace sprout::engine {

namespace fs = std::filesystem;

std::map<std::string, std::vector<AssetPtr>>& BuiltinAssets::Cache() {
  static std::map<std::string, std::vector<AssetPtr>> cache;
  return cache;
}

void BuiltinAssets::Clear() { Cache().clear(); }

// The reference points into a map node: later insertions leave it valid, Clear() does not. The
// logical name is not part of the key, so a file asked for again under another name gives the
// objects made for the first one.
const std::vector<AssetPtr>& BuiltinAssets::Decoded(const fs::path& file, const std::string& logicalName,
                                                    AssetType type) {
  AssetType stored = AssetFiles::StoredType(file, type);
  // One file may be read as text and as a layout: each reading is its own object.
  std::string key = file.string() + "|" + std::string(AssetTypeName(stored));
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The right side is evaluated before cache[key], so a decode that throws leaves no empty entry
  // behind and the next load tries the file again.
  return cache[key] = DecodeAsset(AssetFiles::Read(file, logicalName, stored));
}

AssetPtr BuiltinAssets::Load(const std::string& logicalName, AssetType type) {
  auto file = BuiltinResources::Find(logicalName, AssetFiles::ExtensionsFor(type));
  if (!file) {
    // A name with its extension already on: the file itself.
    static constexpr std::string_view kAsIs[] = {""};
    if (fs::path(logicalName).has_extension()) file = BuiltinResources::Find(logicalName, kAsIs);
    if (!file) return nullptr;
  }
  for (auto& object : Decoded(*file, logicalName, type))
    if (object->Is(type)) return object;
  return nullptr;
}

std::vector<AssetPtr> BuiltinAssets::LoadAll(const std::string& logicalPath, AssetType type) {
  std::vector<AssetPtr> out;
  if (AppPaths::resourcesFolder.empty() || (!logicalPath.empty() && !BuiltinResources::IsSafeName(logicalPath)))
    return out;
  fs::path root(AppPaths::resourcesFolder);
  std::vector<fs::path> files;
  std::error_code ec;
  fs::path folder = root / logicalPath;
  if (fs::is_directory(folder, ec)) {
    // An error during the walk ends it; the files collected up to then are still loaded.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory iteration has no defined order, so sorting is what makes the result repeatable.
    std::sort(files.begin(), files.end());
  } else if (auto file = BuiltinResources::Find(logicalPath, AssetFiles::ExtensionsFor(type))) {
    files.push_back(*file);
  }
  for (auto& file : files) {
    fs::path relative = fs::relative(file, root, ec);
    // A file "ui/icon.png" below the root gets the name "ui/icon", the form callers pass to Load.
    std::string name = relative.replace_extension().generic_string();
    try {
      for (auto& object : Decoded(file, name, type))
        if (object->Is(type)) out.push_back(object);
    } catch (const AssetError& e) {
      LogWarning(std::string("Built-in resource skipped: ") + e.what());
    }
  }
  return out;
}

std::shared_ptr<ResourceRequest> BuiltinAssets::LoadAsync(const std::string& logicalName, AssetType type) {
  return std::make_shared<ResourceRequest>(logicalName, type);
}

ResourceRequest::ResourceRequest(std::string logicalName, AssetType type)
    : logicalName_(std::move(logicalName)), type_(type), startFrame_(Time::frameCount) {}

// A request made on frame 10 is not done during frame 10 and is done from frame 11, or as soon as
// GetAsset() has been called.
bool ResourceRequest::IsDone() const { return loaded_ || Time::frameCount > startFrame_; }

AssetPtr ResourceRequest::GetAsset() {
  if (loaded_) return asset_;
  // Set before loading, so a damaged resource is tried and logged once; later calls return the
  // null asset_.
  loaded_ = true;
  try {
    asset_ = BuiltinAssets::Load(logicalName_, type_);
  } catch (const AssetError& e) {
    LogError(std::string("Built-in resource failed to load: ") + e.what());
  }
  return asset_;
}

}  // namespace sprout::engine
