#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lua/Lua.h"

namespace sprout::lua {

// Finds and compiles scripts by module name. A name loses a ".lua" suffix, dots become folders,
// and each search pattern (a folder followed by "?.lua", in the order added) is tried with the
// name + ".bytes" and then the name + ".lua"; the first file that exists wins. A rooted name is
// used directly (".lua" appended when it has no ".bytes" or ".lua" suffix). ".bytes" files go
// through the decoder (published scripts are compressed and encrypted); other files are compiled
// as read. Dots in a module name become folders, so a name never climbs out of its folder.
// Chunks are named after their file, so errors point at the script's path and line.
class ScriptLoader {
 public:
  // Returns the plain script text, or nothing when the bytes cannot be decoded.
  using Decoder = std::function<std::optional<std::string>(const std::string& bytes)>;

  void AddSearchPath(const std::string& folder);
  const std::vector<std::string>& Patterns() const { return patterns_; }
  void SetBytesDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

  // The file a module name resolves to, or nothing.
  std::optional<std::string> Find(const std::string& name) const;

  // Pushes the compiled chunk of `name` and returns true; otherwise pushes nothing, describes
  // why in `error` and returns false.
  bool Load(lua_State* L, const std::string& name, std::string* error) const;

  // Puts this loader in front of the standard file searchers, so `require` uses it.
  static void Install(lua_State* L);

 private:
  std::vector<std::string> patterns_;
  Decoder decoder_;
};

}  // namespace sprout::lua
