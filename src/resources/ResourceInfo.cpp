/*
 * Takes assets out of one record, from its bundle while that is loaded and otherwise from the
 * built-in resources under Path. Results are cached until Release, while failures are logged and
 * not cached, so a later call tries again.
 */
#include "resources/ResourceInfo.h"

#include "diagnostics/Debuger.h"

namespace sprout {

using engine::AssetPtr;
using engine::AssetType;

void ResourceInfo::LogFailure(const std::string& message) const { Debuger::Log("Exception " + Path + ";" + message); }

AssetPtr ResourceInfo::GetResourceInfoObject(AssetType type) {
  if (mObject) return mObject;
  try {
    if (HasBundle()) {
      auto names = LoadAssetBundle->GetAllAssetNames();
      if (names.empty()) throw engine::AssetError("the bundle " + LoadAssetBundle->Name() + " holds no assets");
      auto objects = LoadAssetBundle->LoadAssetWithSubAssets(names.front(), type);
      if (!objects.empty()) mObject = objects.front();
      // Runs after the asset is stored in mObject, so later calls return it without needing the
      // bundle's file data.
      if (isUnload) LoadAssetBundle->Unload(false);
    } else {
      mObject = engine::BuiltinAssets::Load(Path, type);
    }
  } catch (const std::exception& e) {
    LogFailure(e.what());
    return nullptr;
  }
  return mObject;
}

std::vector<AssetPtr> ResourceInfo::LoadAll() {
  if (mObjectArray) return *mObjectArray;
  try {
    mObjectArray = HasBundle() ? LoadAssetBundle->LoadAllAssets() : engine::BuiltinAssets::LoadAll(Path);
  } catch (const std::exception& e) {
    LogFailure(e.what());
    return {};
  }
  return *mObjectArray;
}

std::shared_ptr<engine::ResourceRequest> ResourceInfo::LoadLocalObjectSys() { return engine::BuiltinAssets::LoadAsync(Path); }

void ResourceInfo::Release() {
  mObjectArray.reset();
  mObject.reset();
  Path.clear();
  ReferenceCount = 0;
  // Skipped when the file data is already gone, as after an earlier unload in
  // GetResourceInfoObject.
  if (HasBundle()) LoadAssetBundle->Unload(true);
  LoadAssetBundle.reset();
}

}  // namespace sprout
