#include "resources/BundleBuilder.h"

#include <fnmatch.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/assets/AssetFiles.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleWriter.h"
#include "engine/audio/ClipDecoder.h"
#include "resources/LoaderManager.h"
#include "resources/ResourceManager.h"

namespace sprout {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using engine::AssetType;

namespace {

struct Description {
  std::vector<std::pair<std::string, AssetType>> types;     // pattern -> type, first match wins
  std::map<std::string, std::vector<std::string>> dependencies;  // asset path -> asset paths
};

// A missing file gives an empty description, so every type then comes from TypeOf's fallback and
// no bundle has dependencies.
Description ReadDescription(const fs::path& file) {
  Description description;
  std::error_code ec;
  if (!fs::exists(file, ec)) return description;
  std::ifstream in(file, std::ios::binary);
  // The last argument turns off parse exceptions; bad JSON comes back as a discarded value, and
  // the error below can name the file.
  Json document = Json::parse(in, nullptr, false);
  if (document.is_discarded() || !document.is_object()) throw BundleBuildError(file.string() + ": not a JSON object");
  if (document.contains("types")) {
    if (!document["types"].is_object()) throw BundleBuildError(file.string() + ": \"types\" must be an object");
    // Json keeps object keys sorted, so patterns are tried in that order and not as written in the
    // file: for icon.png, "*.png" is tried before "icon.png".
    for (auto& [pattern, type] : document["types"].items()) {
      // A type that is not a string becomes Any, so the check below refuses it with the same
      // message.
      AssetType parsed = type.is_string() ? engine::AssetTypeFromName(type.get<std::string>()) : AssetType::Any;
      if (parsed == AssetType::Any || parsed == AssetType::Sprite || parsed == AssetType::AssetBundleManifest)
        throw BundleBuildError(file.string() + ": unknown asset type for " + pattern);
      description.types.emplace_back(pattern, parsed);
    }
  }
  if (document.contains("dependencies")) {
    if (!document["dependencies"].is_object())
      throw BundleBuildError(file.string() + ": \"dependencies\" must be an object");
    for (auto& [asset, list] : document["dependencies"].items()) {
      if (!list.is_array()) throw BundleBuildError(file.string() + ": dependencies of " + asset + " must be a list");
      auto& paths = description.dependencies[asset];
      for (auto& dep : list) {
        if (!dep.is_string()) throw BundleBuildError(file.string() + ": a dependency of " + asset + " is not a path");
        paths.push_back(dep.get<std::string>());
      }
    }
  }
  return description;
}

AssetType TypeOf(const Description& description, const std::string& assetPath) {
  for (auto& [pattern, type] : description.types)
    if (fnmatch(pattern.c_str(), assetPath.c_str(), FNM_PATHNAME) == 0) return type;
  return engine::AssetFiles::StoredType(assetPath, AssetType::Any);
}

// Drops the first three characters, taken to be "ab/"; Build puts that prefix back when it writes
// the file and when it returns the path.
std::string BundleName(const std::string& assetPath) { return ResourceManager::LocalToAbPath(assetPath).substr(3); }

// Page images named by atlas descriptions belong to their atlas, not to bundles of their own.
std::set<std::string> AtlasPages(const fs::path& source, const std::vector<std::string>& assets) {
  std::set<std::string> pages;
  for (auto& asset : assets) {
    if (fs::path(asset).extension() != ".atlas") continue;
    std::ifstream in(source / asset, std::ios::binary);
    Json description = Json::parse(in, nullptr, false);
    // The texture name is relative to the atlas's own folder: ui/main.atlas naming main.png claims
    // ui/main.png. An atlas that does not parse claims no page here.
    if (description.is_object() && description.contains("texture") && description["texture"].is_string())
      pages.insert((fs::path(asset).parent_path() / description["texture"].get<std::string>()).generic_string());
  }
  return pages;
}

}  // namespace

std::vector<std::string> BundleBuilder::Build(const fs::path& source, const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) throw BundleBuildError(source.string() + " is not a folder");
  Description description = ReadDescription(source / kDescriptionFile);

  std::vector<std::string> assets;
  for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string relative = fs::relative(it->path(), source).generic_string();
    if (relative != kDescriptionFile) assets.push_back(relative);
  }
  if (ec) throw BundleBuildError("cannot list " + source.string() + ": " + ec.message());
  std::sort(assets.begin(), assets.end());
  std::set<std::string> pages = AtlasPages(source, assets);
  std::erase_if(assets, [&](const std::string& a) { return pages.count(a) > 0; });

  std::map<std::string, std::string> bundleOfAsset;
  std::map<std::string, std::string> assetOfBundle;
  for (auto& asset : assets) {
    std::string bundle = BundleName(asset);
    if (bundle == "ab") throw BundleBuildError(asset + " would take the manifest's bundle name ab/ab");
    if (auto [it, added] = assetOfBundle.emplace(bundle, asset); !added)
      throw BundleBuildError(asset + " and " + it->second + " both map to the bundle ab/" + bundle);
    bundleOfAsset[asset] = bundle;
  }

  Json table = Json::object();
  for (auto& [asset, bundle] : bundleOfAsset) table[bundle] = Json::array();
  for (auto& [asset, deps] : description.dependencies) {
    auto owner = bundleOfAsset.find(asset);
    if (owner == bundleOfAsset.end()) throw BundleBuildError("dependencies listed for a missing asset " + asset);
    for (auto& dep : deps) {
      auto target = bundleOfAsset.find(dep);
      if (target == bundleOfAsset.end()) throw BundleBuildError(asset + " depends on a missing asset " + dep);
      if (target->second != owner->second) table[owner->second].push_back(target->second);
    }
  }

  std::vector<std::string> written;
  for (auto& [asset, bundle] : bundleOfAsset) {
    try {
      engine::AssetSource content = engine::AssetFiles::Read(source / asset, asset, TypeOf(description, asset));
      // Decoding once here turns a bad image, description or sound into a build error, not a runtime
      // one. A long clip loads encoded, so its samples are decoded here too.
      for (const engine::AssetPtr& decoded : engine::DecodeAsset(content)) {
        auto clip = engine::AssetAs<engine::AudioClip>(decoded);
        std::string error;
        if (clip && clip->IsEncoded() && !engine::DecodeClip(content.bytes, 0, &error)) throw BundleBuildError(error);
      }
      engine::WriteBundle((out / "ab" / bundle).string(), bundle, {content});
    } catch (const std::exception& e) {
      throw BundleBuildError(asset + ": " + e.what());
    }
    written.push_back("ab/" + bundle);
  }
  std::string manifest = Json{{"bundles", table}}.dump(1);
  engine::WriteBundle((out / LoaderManager::AssetBundlePath).string(), "ab",
                      {{LoaderManager::ManifestAssetName, AssetType::AssetBundleManifest,
                        std::vector<uint8_t>(manifest.begin(), manifest.end()), {}}});
  written.push_back(LoaderManager::AssetBundlePath);
  return written;
}

}  // namespace sprout
