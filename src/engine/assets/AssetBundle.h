#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/BundleArchive.h"
#include "engine/assets/BundleIndex.h"

namespace sprout::engine {

class AssetBundleCreateRequest;

// One bundle file: a zip holding an index entry plus one entry per asset (docs/bundles.md).
// Its file data stays in memory until Unload; assets are decoded on first request and the same
// objects are handed out again while the bundle is loaded. Main thread only, except the file read.
class AssetBundle {
 public:
  // None when the file is missing or is not a bundle; the reason goes to the engine log.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  // The file is read and checked on a worker thread; the request hands the bundle over.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  // Throws AssetError when the bytes are not a bundle.
  static std::shared_ptr<AssetBundle> FromBytes(std::vector<uint8_t> bytes);

  // Bundle files opened by this process so far (every load reads its file exactly once).
  static uint64_t FilesOpened() { return filesOpened_.load(); }

  const std::string& Name() const { return index_.name; }
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(const std::string& assetName) const;

  // The asset (or, with a type, the asset when it is of that type); none for a name the bundle
  // does not hold. Throws AssetError when the bundle is unloaded or the asset's data is damaged.
  AssetPtr LoadAsset(const std::string& name, AssetType type = AssetType::Any);
  // The asset and its sub-assets, those of the given type only.
  std::vector<AssetPtr> LoadAssetWithSubAssets(const std::string& name, AssetType type = AssetType::Any);
  std::vector<AssetPtr> LoadAllAssets(AssetType type = AssetType::Any);

  template <typename T>
  std::shared_ptr<T> LoadAsset(const std::string& name) {
    return AssetAs<T>(LoadAsset(name, T::kType));
  }

  // Drops the file data. With unloadAllLoadedObjects the assets taken from the bundle are
  // destroyed too; without, they live on for whoever holds them.
  void Unload(bool unloadAllLoadedObjects);
  bool Loaded() const { return archive_ != nullptr; }

 private:
  friend class AssetBundleCreateRequest;
  struct Prepared;
  // The work a worker thread may do: read the file and check archive and index.
  static std::unique_ptr<Prepared> Prepare(const std::string& path, std::string& error);
  static std::unique_ptr<Prepared> PrepareBytes(std::vector<uint8_t> bytes);
  explicit AssetBundle(std::unique_ptr<Prepared> prepared);

  const std::vector<AssetPtr>& Decoded(const BundleIndex::Asset& asset);

  static inline std::atomic<uint64_t> filesOpened_{0};

  std::unique_ptr<BundleArchive> archive_;
  BundleIndex index_;
  std::map<std::string, std::vector<AssetPtr>> loaded_;
};

using AssetBundlePtr = std::shared_ptr<AssetBundle>;

}  // namespace sprout::engine
