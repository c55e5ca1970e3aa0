#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lua/Lua.h"

namespace sprout::lua {

// Finds and compiles scripts by module name, only in the folders of its search path. A name loses
// a ".lua" suffix, dots become folders (so a name never climbs out of its folder), and each folder,
// in the order added, is tried with the name + ".bytes" and then, where plain sources are allowed
// (development builds), the name + ".lua"; the first file that exists wins. ".bytes" files go
// through the decoder (published scripts are compressed and encrypted); ".lua" files are compiled
// as read. Chunks are named after their file, so errors point at the script's path and line.
class ScriptLoader {
 public:
  // Returns the plain script text, or nothing when the bytes cannot be decoded.
  using Decoder = std::function<std::optional<std::string>(const std::string& bytes)>;

  void AddSearchPath(const std::string& folder);
  const std::vector<std::string>& Patterns() const { return patterns_; }
  void SetBytesDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
  // A release build loads published ".bytes" scripts only.
  void SetPlainSourcesAllowed(bool allowed) { plainSourcesAllowed_ = allowed; }
  bool PlainSourcesAllowed() const { return plainSourcesAllowed_; }

  // The file a module name resolves to, or nothing.
  std::optional<std::string> Find(const std::string& name) const;

  // Pushes the compiled chunk of `name` and returns true; otherwise pushes nothing, describes
  // why in `error` and returns false.
  bool Load(lua_State* L, const std::string& name, std::string* error) const;

  // Makes this loader the only way `require` finds code, after package.preload (which holds the
  // built-in native modules): the standard path and C searchers and package.loadlib are removed.
  static void Install(lua_State* L);

 private:
  std::vector<std::string> patterns_;
  Decoder decoder_;
  bool plainSourcesAllowed_ = true;
};

}  // namespace sprout::lua
