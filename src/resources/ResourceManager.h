#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "resources/ResourceInfo.h"

namespace sprout {

// The facade that loads content by asset path: from the asset's bundle when the local file list
// has it, otherwise from the built-in resources under the path; plus data files and typed loads.
// No state of its own. Main thread only; missing callbacks are skipped.
class ResourceManager {
 public:
  using Bytes = std::vector<uint8_t>;
  using MaybeBytes = std::optional<Bytes>;
  using AssetAction = std::function<void(const engine::AssetPtr&)>;
  using RecordAction = std::function<void(const ResourceInfoPtr&)>;
  using AtlasAction = std::function<void(const std::shared_ptr<engine::SpriteAtlas>&)>;
  using SpriteAction = std::function<void(const std::shared_ptr<engine::Sprite>&)>;
  using TextAction = std::function<void(const std::shared_ptr<engine::TextAsset>&)>;
  using BytesHandler = std::function<void(const MaybeBytes&)>;

  // "UI/Login/Background.png" -> "ab/ui-login-background".
  static std::string LocalToAbPath(const std::string& path);

  static ResourceInfoPtr LoadResourceInfo(const std::string& path);
  static engine::AssetPtr LoadResource(const std::string& path);
  static void SynLoadResource(const std::string& path, AssetAction action);
  static void SynLoadResourceWithPath(const std::string& path, RecordAction action);
  static void LoadAtlas(const std::string& path, bool isUnload, AtlasAction action);
  static void LoadSprite(const std::string& path, bool isUnload, SpriteAction action);
  static void LoadTextAsset(const std::string& path, TextAction action);

  static MaybeBytes LoadBytesFileInfo(const std::string& path);
  static std::string LoadUTF8FileInfo(const std::string& path);
  // From the data folder at once, otherwise from the package in a later frame.
  static void LoadFileInfo(const std::string& path, BytesHandler handle);

  // Downloads the bundle and its missing dependencies, then hands action the bundle's record.
  static void OnDownloadFile(const std::string& abPath, RecordAction action);
};

}  // namespace sprout
