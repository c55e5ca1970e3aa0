#include "resources/ResourceManager.h"

#include <algorithm>
#include <cctype>

#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/Log.h"
#include "engine/assets/FileBytes.h"
#include "hotupdate/ResourceName.h"
#include "resources/LoaderManager.h"

namespace sprout {

namespace {

// Script calls can arrive before the boot component attached the loader.
LoaderManager* Loader() {
  LoaderManager* loader = LoaderManager::Instance();
  if (!loader) Logger::LogError("ResourceManager: no LoaderManager is running");
  return loader;
}

template <typename T>
void TakeTyped(const std::string& path, std::optional<bool> isUnload, std::function<void(const std::shared_ptr<T>&)> action) {
  ResourceManager::SynLoadResourceWithPath(path, [isUnload, action = std::move(action)](const ResourceInfoPtr& record) {
    std::shared_ptr<T> object;
    if (record) {
      // Set before the asset is taken, because taking it is when the flag is read. On a record
      // whose main asset is already cached the flag has no effect on this call.
      if (isUnload) record->isUnload = *isUnload;
      object = record->template GetResourceInfoObject<T>();
    }
    if (action) action(object);
  });
}

}  // namespace

// UI/Main.prefab becomes ab/ui-main. Assets differing only in case, extension or slash against
// dash share a name, so ui/main.png would map there too.
std::string ResourceManager::LocalToAbPath(const std::string& path) {
  std::string name = path;
  size_t lastPart = name.rfind('/');
  lastPart = lastPart == std::string::npos ? 0 : lastPart + 1;
  // A dot in a folder name is not an extension: v1.2/icon keeps it and becomes ab/v1.2-icon.
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot >= lastPart) {
    const std::string extension = name.substr(dot);
    // Each occurrence of the extension goes, not just the last: ui.png/a.png becomes ab/ui-a.
    for (size_t at; (at = name.find(extension)) != std::string::npos;) name.erase(at, extension.size());
  }
  std::replace(name.begin(), name.end(), '/', '-');
  name = "ab/" + name;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

ResourceInfoPtr ResourceManager::LoadResourceInfo(const std::string& path) {
  std::string assetPath = path;
  std::replace(assetPath.begin(), assetPath.end(), '\\', '/');
  LoaderManager* loader = Loader();
  // The result is never null, even without a loader, so LoadResource can use it unchecked.
  if (!loader) return std::make_shared<ResourceInfo>();
  std::string bundle = LocalToAbPath(assetPath);
  if (loader->OnCheckLocalFile(bundle)) return loader->OnLoadResourceInfo(bundle);
  // Filed under the asset path with its case and extension kept, not under the bundle name.
  return loader->OnLoadInfo(assetPath);
}

engine::AssetPtr ResourceManager::LoadResource(const std::string& path) {
  return LoadResourceInfo(path)->ResourceInfoObject();
}

// A listed bundle is loaded by a routine and may answer in a later frame; otherwise the action
// runs before this method returns. Callers must cope with both.
void ResourceManager::SynLoadResourceWithPath(const std::string& path, RecordAction action) {
  LoaderManager* loader = Loader();
  std::string bundle = LocalToAbPath(path);
  if (loader && loader->OnCheckLocalFile(bundle)) {
    loader->SynLoadBundles(bundle, [action = std::move(action)](const ResourceInfoPtr& record) {
      if (action) action(record);
    });
    return;
  }
  ResourceInfoPtr record = LoadResourceInfo(path);
  if (action) action(record);
}

void ResourceManager::SynLoadResource(const std::string& path, AssetAction action) {
  SynLoadResourceWithPath(path, [action = std::move(action)](const ResourceInfoPtr& record) {
    engine::AssetPtr object = record ? record->ResourceInfoObject() : nullptr;
    if (action) action(object);
  });
}

void ResourceManager::LoadAtlas(const std::string& path, bool isUnload, AtlasAction action) {
  TakeTyped<engine::SpriteAtlas>(path, isUnload, std::move(action));
}

void ResourceManager::LoadSprite(const std::string& path, bool isUnload, SpriteAction action) {
  TakeTyped<engine::Sprite>(path, isUnload, std::move(action));
}

void ResourceManager::LoadTextAsset(const std::string& path, TextAction action) {
  // No value is passed for the flag, so the record keeps the setting it has.
  TakeTyped<engine::TextAsset>(path, std::nullopt, std::move(action));
}

ResourceManager::MaybeBytes ResourceManager::LoadBytesFileInfo(const std::string& path) {
  LoaderManager* loader = Loader();
  if (loader && loader->OnCheckLocalFile(path)) {
    ResourceInfoPtr record = loader->LoadBytesFileInfo(path);
    // Gives none when the read failed or when something other than bytes was stored in the record.
    // There is no fallback to the built-in resources for a listed file. The caller gets a copy.
    if (auto* bytes = std::any_cast<Bytes>(&record->mUserData)) return *bytes;
    return std::nullopt;
  }
  try {
    if (auto text = engine::BuiltinAssets::Load<engine::TextAsset>(path)) return text->Bytes();
  } catch (const engine::AssetError& e) {
    Logger::LogError(e.what());
  }
  engine::LogError("not find " + path);
  return std::nullopt;
}

std::string ResourceManager::LoadUTF8FileInfo(const std::string& path) {
  MaybeBytes bytes = LoadBytesFileInfo(path);
  // A missing file and an empty one both give an empty string. The bytes are copied as they are,
  // without checking the encoding.
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void ResourceManager::LoadFileInfo(const std::string& path, BytesHandler handle) {
  if (!IsSafeResourceName(path, "a file read")) {
    if (handle) handle(std::nullopt);
    return;
  }
  // The data folder is tried first, so a downloaded file takes precedence over the packaged one.
  // The disk is read directly, without the local list or a cached record, and the handler runs
  // before this method returns.
  if (MaybeBytes local = engine::ReadFileBytes(ResourcesUtil::LOCAL_RES_PATH + path)) {
    if (handle) handle(local);
    return;
  }
  LoaderManager* loader = Loader();
  if (!loader) {
    if (handle) handle(std::nullopt);
    return;
  }
  // The packaged file is fetched by a request, so the handler is called once that finishes, with
  // none if it failed.
  loader->StartRoutine(loader->OnStreamingAssetsByte(ResourcesUtil::STREAMING_ASSETS_URL + path, std::move(handle)));
}

// Expects a finished bundle name such as ab/ui-main, since LocalToAbPath is not applied. A failed
// download still yields a record, so check HasBundle; the action gets null when the name is empty
// or no loader is running.
void ResourceManager::OnDownloadFile(const std::string& abPath, RecordAction action) {
  LoaderManager* loader = Loader();
  if (!loader) {
    if (action) action(nullptr);
    return;
  }
  loader->OnDownLoadResource(abPath, [abPath, action = std::move(action)] {
    ResourceInfoPtr record;
    // Looked up again because the download may end much later, when the loader that started it
    // need not be the current one.
    if (LoaderManager* current = LoaderManager::Instance(); current && !abPath.empty()) {
      // A record left empty by a load before the download (the file was missing) would hide the
      // new file: drop it and load afresh.
      if (auto it = current->LoadAssetBundlesList().find(abPath);
          it != current->LoadAssetBundlesList().end() && it->second->Path.empty())
        current->UnloadBundle(abPath);
      record = current->OnLoadResourceInfo(abPath);
    }
    if (action) action(record);
  });
}

}  // namespace sprout
