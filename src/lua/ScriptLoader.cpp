/*
 * Resolves module names to files, reads and compiles them, and makes this the route that require
 * takes. Searcher, installed in package.loaders, gets the loader from the machine's State and
 * passes the name to Search, which calls Find and then Load. Search paths and the decoder have to
 * be set before the first require that depends on them.
 */
#include "lua/ScriptLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lua/State.h"

namespace sprout::lua {

namespace fs = std::filesystem;

static bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ScriptLoader::AddSearchPath(const std::string& folder) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "?.lua";
  // Adding a folder again changes nothing, so it keeps its original place in the search order.
  if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) patterns_.push_back(pattern);
}

static bool IsFile(const std::string& path) {
  // With an error code, an unreadable or missing path counts as no file instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<std::string> ScriptLoader::Find(const std::string& name) const {
  // A rooted name would reach any file on the machine.
  if (name.empty() || name.front() == '/') return std::nullopt;
  // The suffix goes first, or its dot would become a slash too: "ui.main.lua" becomes "ui.main"
  // and then "ui/main".
  std::string module = EndsWith(name, ".lua") ? name.substr(0, name.size() - 4) : name;
  std::replace(module.begin(), module.end(), '.', '/');
  for (const std::string& pattern : patterns_) {
    // Patterns keep the form "scripts/?.lua" for error messages; cutting the last five characters
    // gives back the folder "scripts/".
    std::string folder = pattern.substr(0, pattern.size() - std::string("?.lua").size());
    if (std::string path = folder + module + ".bytes"; IsFile(path)) return path;
    if (std::string path = folder + module + ".lua"; plainSourcesAllowed_ && IsFile(path)) return path;
  }
  return std::nullopt;
}

static std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file sets the fail bit on `content`, not on `in`, so it still comes back as an empty
  // string.
  if (in.bad()) return std::nullopt;
  return content.str();
}

bool ScriptLoader::Load(lua_State* L, const std::string& name, std::string* error) const {
  std::optional<std::string> path = Find(name);
  if (!path) {
    *error = "script '" + name + "' not found";
    for (const auto& p : patterns_) *error += "\n\tno file '" + p + "'";
    return false;
  }
  std::optional<std::string> source = ReadWhole(*path);
  if (!source) {
    *error = "cannot read script '" + *path + "'";
    return false;
  }
  if (EndsWith(*path, ".bytes")) {
    // Without a decoder a ".bytes" file is an error; it is never compiled as it stands.
    source = decoder_ ? decoder_(*source) : std::nullopt;
    if (!source) {
      *error = "unreadable script '" + *path + "': it does not decode with this build's script key";
      return false;
    }
  }
  // The leading "@" tells Lua that the chunk name is a file name, so messages show the path and
  // not a piece of source.
  if (luaL_loadbuffer(L, source->data(), source->size(), ("@" + *path).c_str()) != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile '" + *path + "'";
    // Removes the compiler's message, keeping the promise that a failed load pushes nothing.
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Leaves the chunk (1) or a "not here" message (0) on the stack, or the error text (-1).
static int Search(lua_State* L, const ScriptLoader& loader, const char* name) {
  // A missing script is only a note for require to collect, while one that exists but does not
  // load gives -1 and stops the require with its real cause.
  if (!loader.Find(name)) {
    lua_pushfstring(L, "\n\tno script '%s' on the script search path", name);
    return 0;
  }
  std::string error;
  if (loader.Load(L, name, &error)) return 1;
  lua_pushlstring(L, error.data(), error.size());
  return -1;
}

static int Searcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  State* state = State::From(L);
  if (!state) return 0;
  // The error is raised here, after Search has returned, so its std::string is already destroyed
  // when lua_error jumps.
  if (Search(L, state->Loader(), name) < 0) return lua_error(L);
  return 1;
}

void ScriptLoader::Install(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    // Slot 1 stays package.preload; ours is the only other one.
    for (int i = int(lua_objlen(L, -1)); i >= 2; --i) {
      // Cleared from the end downwards so the list stays free of holes; slot 2 is then filled
      // again below.
      lua_pushnil(L);
      lua_rawseti(L, -2, i);
    }
    lua_pushcfunction(L, Searcher);
    lua_rawseti(L, -2, 2);
  }
  lua_pop(L, 1);
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  for (const char* path : {"path", "cpath"}) {
    lua_pushliteral(L, "");
    lua_setfield(L, -2, path);
  }
  lua_pop(L, 1);
}

}  // namespace sprout::lua
