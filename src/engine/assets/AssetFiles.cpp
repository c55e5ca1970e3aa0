/*
 * Turns content files into asset sources: the extension decides the stored type, and Read packs
 * the bytes with the sprites to cut from them, leaving the decoding to DecodeAsset. ExtensionsFor
 * goes the other way, from a wanted type to the extensions worth trying. A new format has to be
 * added to both mappings and to the list in AllExtensions.
 */
#include "engine/assets/AssetFiles.h"

#include <vector>

#include "engine/BuiltinResources.h"
#include "engine/assets/FileBytes.h"

namespace sprout::engine {

namespace {

const std::vector<std::string_view>& AllExtensions() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> list{".png", ".atlas", ".wav", ".ogg", ".flac", ".mp3", ".mat"};
    for (auto e : BuiltinResources::TextExtensions()) list.push_back(e);
    return list;
  }();
  return all;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  auto bytes = ReadFileBytes(file.string());
  if (!bytes) throw AssetError("cannot read " + file.string());
  return std::move(*bytes);
}

}  // namespace

AssetType AssetFiles::StoredType(const std::filesystem::path& file, AssetType wanted) {
  std::string extension = file.extension().string();
  if (extension == ".png") return AssetType::Texture;
  if (extension == ".atlas") return AssetType::SpriteAtlas;
  if (extension == ".wav" || extension == ".ogg" || extension == ".flac" || extension == ".mp3")
    return AssetType::AudioClip;
  if (extension == ".mat") return AssetType::Material;
  // The wanted type matters only here: the same .json file is a layout when one is asked for and a
  // text asset otherwise.
  if (extension == ".json" && wanted == AssetType::Layout) return AssetType::Layout;
  return AssetType::TextAsset;
}

std::span<const std::string_view> AssetFiles::ExtensionsFor(AssetType type) {
  // Static, because the returned span points into these arrays.
  static constexpr std::string_view kPng[] = {".png"};
  static constexpr std::string_view kAtlas[] = {".atlas"};
  static constexpr std::string_view kAudio[] = {".wav", ".ogg", ".flac", ".mp3"};
  static constexpr std::string_view kMat[] = {".mat"};
  static constexpr std::string_view kJson[] = {".json"};
  static constexpr std::string_view kSprite[] = {".png", ".atlas"};
  switch (type) {
    case AssetType::Texture: return kPng;
    case AssetType::Sprite: return kSprite;
    case AssetType::SpriteAtlas: return kAtlas;
    case AssetType::AudioClip: return kAudio;
    case AssetType::Material: return kMat;
    case AssetType::Layout: return kJson;
    case AssetType::TextAsset: return BuiltinResources::TextExtensions();
    // Neither type narrows the choice, so both get the full list.
    case AssetType::Any:
    case AssetType::AssetBundleManifest: break;
  }
  return AllExtensions();
}

AssetSource AssetFiles::Read(const std::filesystem::path& file, std::string name, AssetType storedType) {
  AssetSource source{std::move(name), storedType, ReadBytes(file), {}};
  if (storedType == AssetType::Texture) {
    // The empty rect is replaced by the page size when the sprite is cut. The sprite is named
    // after the file, not the asset: coin.png gives coin.
    source.sprites.push_back({file.stem().string(), {}, {0.5f, 0.5f}});
  } else if (storedType == AssetType::SpriteAtlas) {
    // With exceptions off, bad JSON gives a discarded value, which the is_object test turns down.
    auto description = nlohmann::json::parse(source.bytes.begin(), source.bytes.end(), nullptr, false);
    if (!description.is_object() || !description.contains("texture") || !description["texture"].is_string() ||
        !description.contains("sprites"))
      throw AssetError(file.string() + ": an atlas names its texture and its sprites");
    std::string page = description["texture"].get<std::string>();
    // The page image lies beside the atlas description, never above it.
    if (!BuiltinResources::IsSafeName(page)) throw AssetError(file.string() + ": atlas texture path refused: " + page);
    source.sprites = ParseSprites(description["sprites"]);
    // The image replaces the description in bytes, so DecodeAsset finds a PNG page there.
    source.bytes = ReadBytes(file.parent_path() / page);
  }
  return source;
}

}  // namespace sprout::engine
