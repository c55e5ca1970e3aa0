// The bundle half of LoaderManager: records, bundle loads and their dependencies, data files.
#include "diagnostics/Debuger.h"
#include "engine/assets/AssetBundleCreateRequest.h"
#include "engine/assets/FileBytes.h"
#include "hotupdate/ResourceName.h"
#include "resources/LoaderManager.h"

namespace sprout {

void LoaderManager::InitAssetBundles() {
  mLoadAssetBundlesList.clear();
  mLoading.clear();
  // New dictionaries are made instead of clearing the old ones, so anyone still holding an old one
  // keeps its contents and the packaged and local lists are separate again.
  mStreamingAssetsDic = std::make_shared<FileInfoDictionary>();
  mLocalFilesDic = std::make_shared<FileInfoDictionary>();
  mServerFilesDic = std::make_shared<FileInfoDictionary>();
}

void LoaderManager::UpdateAssetBundleManifest(Dictionary ServerFilesDic) {
  // A null argument becomes an empty dictionary, because the download code uses this pointer
  // without checking it.
  mServerFilesDic = ServerFilesDic ? std::move(ServerFilesDic) : std::make_shared<FileInfoDictionary>();
  // With no local manifest bundle, a manifest loaded earlier stays in use.
  if (!mLocalFilesDic->count(AssetBundlePath)) return;
  ResourceInfoPtr record = OnLoadResourceInfo(AssetBundlePath);
  if (!record->HasBundle()) {
    Debuger::LogError("ab assetbundle not find");
    return;
  }
  try {
    mAbManifes = record->LoadAssetBundle->LoadAsset<engine::AssetBundleManifest>(ManifestAssetName);
  } catch (const engine::AssetError& e) {
    Debuger::LogError(std::string("AssetBundleManifest cannot be read: ") + e.what());
    mAbManifes = nullptr;
  }
}

ResourceInfoPtr LoaderManager::OnLoadResourceInfo(const std::string& path) { return LoadBundle(path, true); }

ResourceInfoPtr LoaderManager::LoadBundle(const std::string& path, bool withDependencies) {
  // A listed record is returned as it stands, even if its load failed or is still under way.
  // Trying again through this method needs UnloadBundle first.
  if (auto it = mLoadAssetBundlesList.find(path); it != mLoadAssetBundlesList.end()) return it->second;
  auto record = std::make_shared<ResourceInfo>();
  // Listed before its dependencies load, so a cycle in the manifest ends here instead of recursing.
  mLoadAssetBundlesList[path] = record;
  if (!IsSafeResourceName(path, "a bundle load")) return record;
  if (auto bundle = engine::AssetBundle::LoadFromFile(FilePath(path))) {
    record->LoadAssetBundle = bundle;
    // Set only on success here, so an empty Path marks a failed load; SynLoadAssetBundles and
    // ResourceManager::OnDownloadFile rely on that to load again.
    record->Path = path;
    // The manifest bundle is excluded because the dependency list comes out of it and cannot be
    // asked for before it is loaded.
    if (withDependencies && path != AssetBundlePath) LocadAllDependencies(bundle);
  }
  return record;
}

void LoaderManager::LocadAllDependencies(const engine::AssetBundlePtr& ab) {
  if (!HasManifest()) {
    Debuger::LogError("AssetBundle Manifest not loaded");
    return;
  }
  // The list holds the dependencies of every dependency too, each after its own, so one pass
  // loads them all and no dependency needs a walk of its own (which would make a long chain
  // quadratic).
  for (const std::string& dependency : mAbManifes->GetAllDependencies(ab->Name())) LoadBundle("ab/" + dependency, false);
}

void LoaderManager::SynLoadBundles(const std::string& path, Loaded loaded) {
  StartRoutine(SynLoadAssetBundles(path, std::move(loaded)));
}

engine::Routine LoaderManager::SynLoadAssetBundles(std::string path, Loaded loaded) {
  auto it = mLoadAssetBundlesList.find(path);
  if (it == mLoadAssetBundlesList.end()) {
    auto record = std::make_shared<ResourceInfo>();
    // Listed before the first wait, so a second request for the same name finds this record and
    // waits instead of opening the file twice.
    mLoadAssetBundlesList[path] = record;
    engine::Routine load = LoadAcrossFrames(path, record, std::move(loaded));
    co_await load;
    co_return;
  }
  // The record is held by its own pointer because the map may change while this routine waits,
  // which could invalidate the iterator.
  ResourceInfoPtr record = it->second;
  while (record->Path.empty()) {
    // Released, or its synchronous load failed: nobody else will fill it, so load it again.
    if (!mLoading.count(path)) {
      // The same record is filled again, so those already holding it see the result. The callback
      // moves along with the load, hence the return right after it.
      engine::Routine load = LoadAcrossFrames(path, record, std::move(loaded));
      co_await load;
      co_return;
    }
    co_await engine::EndOfFrame{};
  }
  if (loaded) loaded(record);
}

engine::Routine LoaderManager::LoadAcrossFrames(std::string path, ResourceInfoPtr record, Loaded loaded) {
  // Marked before the first wait; a waiting SynLoadAssetBundles takes an unmarked record with an
  // empty Path as abandoned and starts its own load.
  mLoading.insert(path);
  engine::AssetBundlePtr bundle;
  if (IsSafeResourceName(path, "a bundle load")) bundle = engine::AssetBundle::LoadFromFileAsync(FilePath(path))->Bundle();
  co_await engine::NextFrame{};
  mLoading.erase(path);
  record->LoadAssetBundle = bundle;
  // Set even when no bundle was found, unlike in LoadBundle. This ends the wait of other requests
  // for the name, which then receive a record without a bundle.
  record->Path = path;
  // Dependencies load synchronously here, before the callback can take assets that need them.
  if (bundle && path != AssetBundlePath) LocadAllDependencies(bundle);
  if (loaded) loaded(record);
}

ResourceInfoPtr LoaderManager::OnLoadInfo(const std::string& path) {
  auto [it, added] = mLoadAssetBundlesList.try_emplace(path);
  if (added) {
    it->second = std::make_shared<ResourceInfo>();
    // Nothing is loaded yet; the path is kept for ResourceInfo, which later asks the built-in
    // resources for it.
    it->second->Path = path;
  }
  return it->second;
}

ResourceInfoPtr LoaderManager::LoadBytesFileInfo(const std::string& path) {
  std::string name = path;
  if (auto local = mLocalFilesDic->find(path); local != mLocalFilesDic->end()) {
    // The list is keyed without the extension, which comes from fullName: data/conf with a
    // fullName ending in conf.txt reads data/conf.txt. The folder is still looked up by the
    // original path, since that is the key.
    const std::string& fullName = local->second.fullName;
    if (size_t dot = fullName.rfind('.'); dot != std::string::npos) name += fullName.substr(dot);
  }
  std::string file = GetResourceRootPath(path) + name;
  if (auto it = mLoadAssetBundlesList.find(path); it != mLoadAssetBundlesList.end()) return it->second;
  auto record = std::make_shared<ResourceInfo>();
  // Listed before the read, so a failed read is remembered and later calls get the same record
  // without bytes.
  mLoadAssetBundlesList[path] = record;
  if (IsSafeResourceName(name, "a data file")) {
    if (auto bytes = engine::ReadFileBytes(file)) {
      record->mUserData = std::move(*bytes);
      record->Path = path;
    }
  }
  return record;
}

void LoaderManager::UnloadBundle(const std::string& name) {
  auto it = mLoadAssetBundlesList.find(name);
  if (it == mLoadAssetBundlesList.end()) return;
  // Released before it leaves the map, so other holders see an emptied record; the next request
  // for the name makes a new one.
  it->second->Release();
  mLoadAssetBundlesList.erase(it);
}

void LoaderManager::ClearBundles() {
  for (auto& [name, record] : mLoadAssetBundlesList) record->Release();
  mLoadAssetBundlesList.clear();
}

}  // namespace sprout
