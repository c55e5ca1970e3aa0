/*
 * Turns an asset's stored bytes into live objects. DecodeAsset picks a decoder by the source's
 * type and returns the main object first, followed by any sub-assets, an order
 * AssetBundle::LoadAsset relies on. ParseSprites and SpritesToJson translate sprite lists from and
 * to JSON, and CutSprites later fits such definitions to the decoded page. Bad input is reported
 * by throwing AssetError, in the decoders with the asset's name in front.
 */
#include "engine/assets/AssetSource.h"

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Layout.h"
#include "engine/assets/Material.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/ui/LayoutText.h"

namespace sprout::engine {

using Json = nlohmann::json;

std::vector<SpriteDef> ParseSprites(const Json& array) {
  if (!array.is_array()) throw AssetError("sprites are not a list");
  std::vector<SpriteDef> sprites;
  for (const Json& item : array) {
    // Stays null unless the item is an object with a rect, so the test below can stop before
    // dereferencing it.
    const Json* rect = item.is_object() && item.contains("rect") ? &item["rect"] : nullptr;
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !rect || !rect->is_array() ||
        rect->size() != 4)
      throw AssetError("a sprite needs a name and a rect of four numbers");
    SpriteDef def;
    def.name = item["name"].get<std::string>();
    // Whole numbers from 0 to 1048576 pass; 10.5 and even 10.0 are refused. The upper bound also
    // keeps sums such as x + width, at most 2097152, well inside an int when CutSprites adds them.
    for (const Json& n : *rect)
      if (!n.is_number_integer() || n.get<int64_t>() < 0 || n.get<int64_t>() > 1 << 20)
        throw AssetError("sprite " + def.name + ": rect values must be whole numbers of pixels");
    def.rect = {(*rect)[0].get<int>(), (*rect)[1].get<int>(), (*rect)[2].get<int>(), (*rect)[3].get<int>()};
    // Optional: without it the pivot keeps SpriteDef's default. Its numbers are not limited to a
    // range.
    if (item.contains("pivot")) {
      const Json& pivot = item["pivot"];
      if (!pivot.is_array() || pivot.size() != 2 || !pivot[0].is_number() || !pivot[1].is_number())
        throw AssetError("sprite " + def.name + ": pivot must be two numbers");
      def.pivot = {pivot[0].get<float>(), pivot[1].get<float>()};
    }
    sprites.push_back(std::move(def));
  }
  return sprites;
}

// Writes the form ParseSprites reads. Json makes an object of a braced list whose elements are all
// pairs starting with a string, and an array otherwise, which is why rect and pivot come out as
// plain lists of numbers.
Json SpritesToJson(const std::vector<SpriteDef>& sprites) {
  Json array = Json::array();
  for (auto& s : sprites)
    array.push_back({{"name", s.name},
                     {"rect", {s.rect.x, s.rect.y, s.rect.width, s.rect.height}},
                     {"pivot", {s.pivot.x, s.pivot.y}}});
  return array;
}

namespace {

std::shared_ptr<Texture> DecodeTexture(const AssetSource& source) {
  std::string error;
  auto image = DecodePng(source.bytes, &error);
  if (!image) throw AssetError(source.name + ": " + error);
  return std::make_shared<Texture>(source.name, std::move(*image));
}

std::vector<std::shared_ptr<Sprite>> CutSprites(const AssetSource& source, const std::shared_ptr<Texture>& page) {
  std::vector<std::shared_ptr<Sprite>> sprites;
  for (auto& def : source.sprites) {
    SpriteRect r = def.rect;
    // A rect with no size means the whole page, whatever its x and y: on a 256x128 page, {0, 0, 0,
    // 0} becomes {0, 0, 256, 128}. A single zero side is an error. Touching the edge is allowed,
    // so {192, 0, 64, 64} fits (192 + 64 = 256), while {200, 0, 64, 64} reaches 264 and throws.
    if (r.width == 0 && r.height == 0) r = {0, 0, page->Width(), page->Height()};
    if (r.width == 0 || r.height == 0 || r.x + r.width > page->Width() || r.y + r.height > page->Height())
      throw AssetError(source.name + ": sprite " + def.name + " lies outside its texture");
    sprites.push_back(std::make_shared<Sprite>(def.name, page, r, def.pivot));
  }
  return sprites;
}

Json ParseJson(const AssetSource& source) {
  // The final false turns off the parser's exceptions; a syntax error comes back as a discarded
  // value and is rethrown as an AssetError naming the asset.
  Json document = Json::parse(source.bytes.begin(), source.bytes.end(), nullptr, false);
  if (document.is_discarded()) throw AssetError(source.name + ": not valid JSON");
  return document;
}

std::shared_ptr<Material> DecodeMaterial(const AssetSource& source) {
  Json document = ParseJson(source);
  // The object test comes first because indexing an array by key would throw the JSON library's
  // own error instead of an AssetError.
  if (!document.is_object() || !document.contains("shader") || !document["shader"].is_string())
    throw AssetError(source.name + ": a material needs a shader name");
  std::map<std::string, float> floats;
  // A material without floats is valid and gets an empty map. Integers count as numbers here, so 1
  // is stored as 1.0.
  if (document.contains("floats")) {
    if (!document["floats"].is_object()) throw AssetError(source.name + ": material floats must be an object");
    for (auto& [key, value] : document["floats"].items()) {
      if (!value.is_number()) throw AssetError(source.name + ": material float " + key + " is not a number");
      floats[key] = value.get<float>();
    }
  }
  return std::make_shared<Material>(source.name, document["shader"].get<std::string>(), std::move(floats));
}

std::shared_ptr<AssetBundleManifest> DecodeManifest(const AssetSource& source) {
  Json document = ParseJson(source);
  if (!document.is_object() || !document.contains("bundles") || !document["bundles"].is_object())
    throw AssetError(source.name + ": a manifest needs a bundles table");
  AssetBundleManifest::Table table;
  for (auto& [bundle, deps] : document["bundles"].items()) {
    if (!deps.is_array()) throw AssetError(source.name + ": dependencies of " + bundle + " are not a list");
    // Creates the row before reading the list, so a bundle without dependencies is still in the
    // table: {"a": ["b"], "b": []} gives two rows, the second empty. Whether a dependency has a
    // row of its own is not checked.
    auto& list = table[bundle];
    for (auto& dep : deps) {
      if (!dep.is_string()) throw AssetError(source.name + ": a dependency of " + bundle + " is not a name");
      list.push_back(dep.get<std::string>());
    }
  }
  return std::make_shared<AssetBundleManifest>(source.name, std::move(table));
}

}  // namespace

std::vector<AssetPtr> DecodeAsset(const AssetSource& source) {
  switch (source.type) {
    case AssetType::Texture: {
      auto texture = DecodeTexture(source);
      std::vector<AssetPtr> out{texture};
      for (auto& sprite : CutSprites(source, texture)) out.push_back(sprite);
      return out;
    }
    case AssetType::SpriteAtlas: {
      // The source's bytes are the page image, so the page texture carries the same name as the
      // atlas and only the type tells them apart. The atlas must stay first in the result; the
      // page and sprites after it are its sub-assets.
      auto page = DecodeTexture(source);
      auto sprites = CutSprites(source, page);
      auto atlas = std::make_shared<SpriteAtlas>(source.name, page, sprites);
      std::vector<AssetPtr> out{atlas, page};
      for (auto& sprite : sprites) out.push_back(sprite);
      return out;
    }
    case AssetType::AudioClip: {
      std::string error;
      auto clip = LoadClip(source.name, source.bytes, AudioMixer::kRate, &error);
      if (!clip) throw AssetError(source.name + ": " + error);
      return {clip};
    }
    case AssetType::Layout: {
      std::string error;
      // Views the bytes as text without copying; the view carries its length, so no terminating
      // zero is needed.
      auto document = LayoutText::Parse(
          std::string_view(reinterpret_cast<const char *>(source.bytes.data()),
                           source.bytes.size()),
          error);
      if (!document)
        throw AssetError(source.name + ": " + error);
      return {std::make_shared<Layout>(source.name, std::move(*document))};
    }
    case AssetType::Material:
      return {DecodeMaterial(source)};
    case AssetType::AssetBundleManifest:
      return {DecodeManifest(source)};
    // Leaves the switch for the return below, which wraps the bytes undecoded.
    case AssetType::TextAsset:
      break;
    // Sprites come only as parts of a texture or atlas, and Any is a filter rather than a concrete
    // type, so neither can be decoded alone.
    case AssetType::Sprite:
    case AssetType::Any:
      throw AssetError(source.name + ": " + std::string(AssetTypeName(source.type)) + " is not a stored asset type");
  }
  return {std::make_shared<TextAsset>(source.name, source.bytes)};
}

}  // namespace sprout::engine
