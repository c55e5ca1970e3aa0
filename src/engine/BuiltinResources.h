#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sprout::engine {

// Resources built into the app package (AppPaths::resourcesFolder). A resource is named by its
// path below that folder without extension ("Config/app_config"); the file carries one of the
// extensions its kind accepts.
class BuiltinResources {
 public:
  // Extensions a text resource may carry, in the order they are tried.
  static std::span<const std::string_view> TextExtensions();

  // The file behind a logical name with the first of the extensions that exists. Names that are
  // empty, absolute or climb out of the folder ("..") are refused with a warning.
  static std::optional<std::filesystem::path> Find(const std::string& logicalName,
                                                   std::span<const std::string_view> extensions);

  static std::optional<std::string> LoadText(const std::string& logicalName);

  // Whether a logical name stays inside the resources folder.
  static bool IsSafeName(std::string_view logicalName);
};

}  // namespace sprout::engine
