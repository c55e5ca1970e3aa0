/*
 * Loads bundles in two stages: Prepare reads the file and checks archive and index without
 * touching shared engine state beyond an atomic counter, so it can run on a worker, and the
 * constructor then takes over the result. LoadFromFile runs both at once; AssetBundleCreateRequest
 * runs the first in a future and the second when Bundle() is called. The load methods go through
 * Decoded, which decodes an asset on first request and keeps its objects in loaded_ by name.
 * Unload ends that by dropping both the archive and the cache.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/Log.h"
#include "engine/assets/AssetBundleCreateRequest.h"
#include "engine/assets/FileBytes.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipDecoder.h"

namespace sprout::engine {

struct AssetBundle::Prepared {
  std::unique_ptr<BundleArchive> archive;
  BundleIndex index;
};

// Checks each indexed entry for presence only, so a missing one fails the load here rather than a
// later LoadAsset; damaged content still shows up at decoding.
std::unique_ptr<AssetBundle::Prepared> AssetBundle::PrepareBytes(std::vector<uint8_t> bytes) {
  auto archive = std::make_unique<BundleArchive>(std::move(bytes));
  BundleIndex index = BundleIndex::Parse(archive->Read(BundleIndex::kEntryName));
  for (auto& asset : index.assets)
    if (!archive->Has(asset.entry)) throw AssetError("bundle index names a missing entry " + asset.entry);
  return std::unique_ptr<Prepared>(new Prepared{std::move(archive), std::move(index)});
}

std::unique_ptr<AssetBundle::Prepared> AssetBundle::Prepare(const std::string& path, std::string& error) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) {
    error = "no such file";
    return nullptr;
  }
  // Counted after the read succeeds: a missing file does not count, a file that turns out not to
  // be a bundle does.
  filesOpened_.fetch_add(1);
  try {
    return PrepareBytes(std::move(*bytes));
  } catch (const AssetError& e) {
    error = e.what();
    return nullptr;
  }
}

AssetBundle::AssetBundle(std::unique_ptr<Prepared> prepared)
    : archive_(std::move(prepared->archive)), index_(std::move(prepared->index)) {}

AssetBundlePtr AssetBundle::LoadFromFile(const std::string& path) {
  std::string error;
  auto prepared = Prepare(path, error);
  if (!prepared) {
    LogError("Unable to load asset bundle " + path + ": " + error);
    return nullptr;
  }
  // The constructor is private, which rules out make_shared.
  return AssetBundlePtr(new AssetBundle(std::move(prepared)));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  return std::make_shared<AssetBundleCreateRequest>(path);
}

AssetBundlePtr AssetBundle::FromBytes(std::vector<uint8_t> bytes) {
  return AssetBundlePtr(new AssetBundle(PrepareBytes(std::move(bytes))));
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (auto& asset : index_.assets) names.push_back(asset.name);
  return names;
}

bool AssetBundle::Contains(const std::string& assetName) const {
  for (auto& asset : index_.assets)
    if (asset.name == assetName) return true;
  return false;
}

// The cache is a std::map, so the returned reference stays valid while other assets are added,
// until Unload clears it. The right side of each assignment is evaluated first, so a failed decode
// leaves no empty entry for LoadAsset to call front() on.
const std::vector<AssetPtr>& AssetBundle::Decoded(const BundleIndex::Asset& asset) {
  if (auto it = loaded_.find(asset.name); it != loaded_.end()) return it->second;
  if (!archive_) throw AssetError("bundle " + index_.name + " is unloaded");
  if (asset.type == AssetType::AudioClip)
    if (std::optional<SharedBytes> bytes = archive_->ReadInPlace(asset.entry)) {
      // A clip that stays encoded keeps the bundle's bytes rather than a copy of its own.
      std::string error;
      auto clip = LoadClip(asset.name, *bytes, AudioMixer::kRate, &error);
      if (!clip) throw AssetError(asset.name + ": " + error);
      return loaded_[asset.name] = {clip};
    }
  AssetSource source{asset.name, asset.type, archive_->Read(asset.entry), asset.sprites};
  return loaded_[asset.name] = DecodeAsset(source);
}

AssetPtr AssetBundle::LoadAsset(const std::string& name, AssetType type) {
  for (auto& asset : index_.assets) {
    if (asset.name != name) continue;
    // Only the main object is tested: asking for a Sprite under a texture's name gives none, while
    // LoadAssetWithSubAssets finds its sprites.
    const AssetPtr& main = Decoded(asset).front();
    return main->Is(type) ? main : nullptr;
  }
  return nullptr;
}

std::vector<AssetPtr> AssetBundle::LoadAssetWithSubAssets(const std::string& name, AssetType type) {
  std::vector<AssetPtr> out;
  for (auto& asset : index_.assets) {
    if (asset.name != name) continue;
    for (auto& object : Decoded(asset))
      if (object->Is(type)) out.push_back(object);
  }
  return out;
}

std::vector<AssetPtr> AssetBundle::LoadAllAssets(AssetType type) {
  std::vector<AssetPtr> out;
  // Decodes the whole bundle even for a narrow type, since the filter looks at finished objects;
  // one damaged asset makes the call throw.
  for (auto& asset : index_.assets)
    for (auto& object : Decoded(asset))
      if (object->Is(type)) out.push_back(object);
  return out;
}

// The index stays, so names can still be listed, but loading a listed asset now throws.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  archive_.reset();
  if (unloadAllLoadedObjects)
    for (auto& [name, objects] : loaded_)
      for (auto& object : objects) object->Destroy();
  loaded_.clear();
}

// The worker gets its own copy of the path and never touches the request. A future from std::async
// waits in its destructor, so dropping the request early blocks until the read ends.
AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path)
    : path_(std::move(path)), work_(std::async(std::launch::async, [path = path_] {
        Outcome outcome;
        outcome.prepared = AssetBundle::Prepare(path, outcome.error);
        return outcome;
      })) {}

bool AssetBundleCreateRequest::IsDone() const {
  // finished_ must be tested first: get() leaves the future without a state, and waiting on it
  // then is undefined.
  return finished_ || work_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

AssetBundlePtr AssetBundleCreateRequest::Bundle() {
  if (finished_) return bundle_;
  finished_ = true;
  Outcome outcome = work_.get();
  if (outcome.prepared) bundle_ = AssetBundlePtr(new AssetBundle(std::move(outcome.prepared)));
  else LogError("Unable to load asset bundle " + path_ + ": " + outcome.error);
  return bundle_;
}

}  // namespace sprout::engine
