#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace sprout::engine {

class ResourceRequest;

// Typed assets from the app package's Resources/ folder, by logical name (path below the folder,
// without extension; a name that already carries its file's extension is found too). Each file
// is decoded once; later loads hand out the same objects. Main thread only.
class BuiltinAssets {
 public:
  // The asset of that type: the file's main asset or its first sub-asset of the type (a PNG
  // asked for as a sprite gives its sprite). None when there is no such resource; throws
  // AssetError when the file is damaged.
  static AssetPtr Load(const std::string& logicalName, AssetType type = AssetType::Any);
  template <typename T>
  static std::shared_ptr<T> Load(const std::string& logicalName) {
    return AssetAs<T>(Load(logicalName, T::kType));
  }

  // Every asset of every resource at or below the logical path (a folder or one resource), in
  // file-name order; files that do not decode are skipped with a warning.
  static std::vector<AssetPtr> LoadAll(const std::string& logicalPath, AssetType type = AssetType::Any);

  // A load finished on a later frame.
  static std::shared_ptr<ResourceRequest> LoadAsync(const std::string& logicalName, AssetType type = AssetType::Any);

  // Forgets every decoded file (tests, and a package change).
  static void Clear();

 private:
  static const std::vector<AssetPtr>& Decoded(const std::filesystem::path& file, const std::string& logicalName,
                                              AssetType type);
  static std::map<std::string, std::vector<AssetPtr>>& Cache();
};

// Done once a frame has begun after the request was made; the asset is loaded when first read.
class ResourceRequest {
 public:
  ResourceRequest(std::string logicalName, AssetType type);

  bool IsDone() const;
  // Loads at once when asked before it is done. None when the resource is missing or damaged.
  AssetPtr GetAsset();
  const std::string& LogicalName() const { return logicalName_; }

 private:
  std::string logicalName_;
  AssetType type_;
  int64_t startFrame_;
  bool loaded_ = false;
  AssetPtr asset_;
};

}  // namespace sprout::engine
