/*
 * Finds files in the resources folder by logical name and reads text ones whole. LoadText relies
 * on Find, which checks the name with IsSafeName before building a path from it. A refused name, a
 * missing file and a failed read all give nullopt.
 */
#include "engine/BuiltinResources.h"

#include <array>
#include <fstream>
#include <sstream>

#include "engine/AppPaths.h"
#include "engine/Log.h"

namespace sprout::engine {

namespace {

constexpr std::array<std::string_view, 9> kTextExtensions{".txt", ".json", ".bytes", ".xml", ".csv",
                                                          ".yaml", ".html", ".htm",  ".fnt"};

}  // namespace

std::span<const std::string_view> BuiltinResources::TextExtensions() { return kTextExtensions; }

bool BuiltinResources::IsSafeName(std::string_view logicalName) {
  if (logicalName.empty() || logicalName.front() == '/' || logicalName.find('\\') != std::string_view::npos ||
      logicalName.find('\0') != std::string_view::npos)
    return false;
  std::filesystem::path path{std::string(logicalName)};
  if (path.has_root_name() || path.has_root_directory()) return false;
  // Whole path parts are compared, so "a/../b" is refused while "a..b" passes.
  for (auto& part : path)
    if (part == "..") return false;
  return true;
}

std::optional<std::filesystem::path> BuiltinResources::Find(const std::string& logicalName,
                                                            std::span<const std::string_view> extensions) {
  if (!IsSafeName(logicalName)) {
    LogWarning("Built-in resource name refused (must stay inside Resources): \"" + logicalName + "\"");
    return std::nullopt;
  }
  // With an empty folder the path would be relative and the search would run in the current
  // directory.
  if (AppPaths::resourcesFolder.empty()) return std::nullopt;
  std::filesystem::path base = std::filesystem::path(AppPaths::resourcesFolder) / logicalName;
  for (auto extension : extensions) {
    std::filesystem::path candidate = base;
    // Appends rather than replacing an extension, so "Config/v1.2" becomes "Config/v1.2.txt".
    candidate += extension;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> BuiltinResources::LoadText(const std::string& logicalName) {
  auto path = Find(logicalName, TextExtensions());
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit on text, not on in, and so still loads as an empty string.
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace sprout::engine
