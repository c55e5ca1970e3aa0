#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/AssetSource.h"

namespace sprout::engine {

// How content files become assets, shared by the built-in resources and the bundle tool:
// ".png" a texture with one sprite covering it, ".atlas" a sprite atlas (a JSON description
// naming its page image and sprites), ".wav", ".ogg", ".flac" and ".mp3" an audio clip, ".mat" a material, ".json" a layout
// when one is asked for, anything else a text asset.
struct AssetFiles {
  // The stored type of a file, given the type asked for (Any: the file's own).
  static AssetType StoredType(const std::filesystem::path& file, AssetType wanted);
  // Extensions that can give an asset of the type, in the order they are tried.
  static std::span<const std::string_view> ExtensionsFor(AssetType type);
  // Reads a file as an asset source named `name`; an atlas brings its page image along. Throws
  // AssetError when the file cannot be read or an atlas description is unusable.
  static AssetSource Read(const std::filesystem::path& file, std::string name, AssetType storedType);
};

}  // namespace sprout::engine
