#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltinAssets.h"

namespace sprout {

// The record of one loaded name: a bundle, a built-in resource or a data file. The scripts keep
// the reference count; Release empties the record and unloads its bundle with all it gave out.
class ResourceInfo {
 public:
  engine::AssetPtr mObject;
  std::optional<std::vector<engine::AssetPtr>> mObjectArray;
  // Empty while an across-frame load is under way, and again after Release.
  std::string Path;
  int32_t ReferenceCount = 0;
  // Drop the bundle's file data as soon as the main asset has been taken.
  bool isUnload = false;
  engine::AssetBundlePtr LoadAssetBundle;
  // A data file's bytes (std::vector<uint8_t>) or whatever the scripts store.
  std::any mUserData;

  const std::any& UserData() const { return mUserData; }
  void SetUserData(std::any value) { mUserData = std::move(value); }

  // The bundle counts as present while its file data is loaded.
  bool HasBundle() const { return LoadAssetBundle && LoadAssetBundle->Loaded(); }

  // The main asset, asking for a type; taken on first use, and from then on the same object
  // whatever type a later call asks for. Errors are logged and give none.
  engine::AssetPtr GetResourceInfoObject(engine::AssetType type);
  template <typename T>
  std::shared_ptr<T> GetResourceInfoObject() {
    return engine::AssetAs<T>(GetResourceInfoObject(T::kType));
  }
  engine::AssetPtr ResourceInfoObject() { return GetResourceInfoObject(engine::AssetType::Any); }
  void SetResourceInfoObject(engine::AssetPtr object) { mObject = std::move(object); }

  // All assets (the bundle's, or the built-in resources under Path); taken on first use.
  std::vector<engine::AssetPtr> LoadAll();
  // An across-frame load of Path from the built-in resources.
  std::shared_ptr<engine::ResourceRequest> LoadLocalObjectSys();
  void Release();

 private:
  void LogFailure(const std::string& message) const;
};

using ResourceInfoPtr = std::shared_ptr<ResourceInfo>;

}  // namespace sprout
