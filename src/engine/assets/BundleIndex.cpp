/*
 * Converts a bundle's index between JSON text and BundleIndex. Parse checks each value before
 * using it and throws at the first one that does not fit, so a caller gets a complete index or
 * none. ToText writes the same keys that Parse reads, so a change to one needs the matching change
 * in the other.
 */
#include "engine/assets/BundleIndex.h"

#include <set>

namespace sprout::engine {

using Json = nlohmann::json;

// A sprite has no item of its own, since it is listed under the "sprites" of another asset, and
// Any is not a concrete type.
static bool IsStoredType(AssetType type) { return type != AssetType::Any && type != AssetType::Sprite; }

// The reference points into `object`, so callers copy the text while the document is alive.
// contains() comes first because operator[] on a const object requires the key to exist.
static const std::string& Text(const Json& object, const char* key) {
  if (!object.contains(key) || !object[key].is_string())
    throw AssetError(std::string("bundle index: \"") + key + "\" must be a text");
  return object[key].get_ref<const std::string&>();
}

BundleIndex BundleIndex::Parse(const std::vector<uint8_t>& text) {
  // The last argument turns parse exceptions off: malformed text gives a discarded value, which is
  // then reported as an AssetError.
  Json document = Json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) throw AssetError("bundle index is not a JSON object");
  // The JSON library compares 1.0 and 1 as equal, so the integer test is what refuses a format
  // written as 1.0.
  if (!document.contains("format") || !document["format"].is_number_integer() || document["format"] != kFormat)
    throw AssetError("bundle index: unknown format");
  BundleIndex index;
  index.name = Text(document, "name");
  if (!document.contains("assets") || !document["assets"].is_array())
    throw AssetError("bundle index: \"assets\" must be a list");
  std::set<std::string> names;
  for (const Json& item : document["assets"]) {
    if (!item.is_object()) throw AssetError("bundle index: an asset is not an object");
    Asset asset;
    asset.name = Text(item, "name");
    asset.type = AssetTypeFromName(Text(item, "type"));
    if (!IsStoredType(asset.type)) throw AssetError("bundle index: " + asset.name + " has no stored asset type");
    asset.entry = Text(item, "entry");
    if (item.contains("sprites")) asset.sprites = ParseSprites(item["sprites"]);
    if (!names.insert(asset.name).second) throw AssetError("bundle index: " + asset.name + " is listed twice");
    index.assets.push_back(std::move(asset));
  }
  return index;
}

std::string BundleIndex::ToText() const {
  Json list = Json::array();
  for (auto& asset : assets) {
    Json item = {{"name", asset.name}, {"type", AssetTypeName(asset.type)}, {"entry", asset.entry}};
    // Parse reads a missing "sprites" as an empty list, so leaving it out loses nothing.
    if (!asset.sprites.empty()) item["sprites"] = SpritesToJson(asset.sprites);
    list.push_back(std::move(item));
  }
  return Json{{"format", kFormat}, {"name", name}, {"assets", std::move(list)}}.dump(1);
}

}  // namespace sprout::engine
