#include "scripting/ScriptReloader.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "lua/Errors.h"

namespace sprout {

namespace {

std::string watchFolder;
std::string lastError;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Lua shortens long chunk names to "...<end of the path>"; the developer needs the whole path.
std::string WithWholePath(const std::string& error, const std::string& file) {
  if (!error.starts_with("...")) return error;
  size_t colon = error.find(':', 3);
  while (colon != std::string::npos && !file.ends_with(error.substr(3, colon - 3))) colon = error.find(':', colon + 1);
  return colon == std::string::npos ? error : file + error.substr(colon);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The names in package.loaded, sorted.
std::vector<std::string> RequiredModules(lua_State* L) {
  std::vector<std::string> names;
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  std::sort(names.begin(), names.end());
  return names;
}

// Functions of the new chunk that name its own table by an upvalue (a class's `New`, say) must
// name the table that stays, or what they make would belong to a table nobody holds.
void RepointUpvalues(lua_State* L, int function, int from, int to) {
  for (int i = 1;; ++i) {
    const char* name = lua_getupvalue(L, function, i);
    if (!name) return;
    bool self = lua_rawequal(L, -1, from);
    lua_pop(L, 1);
    if (self) {
      lua_pushvalue(L, to);
      lua_setupvalue(L, function, i);
    }
  }
}

// Gives the table at `old` exactly the contents and metatable of the table at `fresh`, with
// references to `fresh` turned into references to `old`.
void Refill(lua_State* L, int old, int fresh) {
  lua_pushnil(L);
  while (lua_next(L, old)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_rawget(L, fresh);
    bool gone = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (gone) {
      // Clearing a field that exists is allowed while lua_next walks the table.
      lua_pushvalue(L, -1);
      lua_pushnil(L);
      lua_rawset(L, old);
    }
  }
  lua_pushnil(L);
  while (lua_next(L, fresh)) {
    int value = lua_gettop(L);
    if (lua_rawequal(L, value, fresh)) {
      lua_pop(L, 1);
      lua_pushvalue(L, old);
    } else if (lua_isfunction(L, value)) {
      RepointUpvalues(L, value, fresh, old);
    }
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, old);
  }
  if (!lua_getmetatable(L, fresh)) lua_pushnil(L);
  if (lua_rawequal(L, -1, fresh)) {
    lua_pop(L, 1);
    lua_pushvalue(L, old);
  }
  lua_setmetatable(L, old);
}

}  // namespace

void ScriptReloader::SetWatchFolder(const std::string& folder) {
  std::error_code ec;
  watchFolder = folder.empty() ? "" : std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ec).string();
}

const std::string& ScriptReloader::WatchFolder() { return watchFolder; }

const std::string& ScriptReloader::LastError() { return lastError; }

ScriptReloader::ScriptReloader(lua::State& state, const std::string& folder) : state_(state), watcher_(folder) {
  lastError.clear();
  if (!watcher_.Ok()) return;
  hook_ = engine::Loop::Instance().AddFrameHook(engine::FramePhase::Input, [this] {
    if (auto files = watcher_.Poll(); !files.empty()) Reload(files);
  });
}

ScriptReloader::~ScriptReloader() {
  if (hook_) engine::Loop::Instance().RemoveFrameHook(hook_);
}

std::vector<std::string> ScriptReloader::Reload(const std::vector<std::string>& files) {
  std::set<std::string> changed;
  for (const auto& file : files)
    if (file.ends_with(".lua")) changed.insert(file);
  if (changed.empty()) return {};

  // The scripts run inside: a script closing the machine waits until this is done.
  lua::State::CallScope scope(&state_);
  std::vector<std::string> reloaded;
  bool failed = false;
  for (const auto& name : RequiredModules(state_.L())) {
    // A deleted file no longer resolves to its path, so its module stays as it is.
    auto file = state_.Loader().Find(name);
    if (!file || !changed.count(*file)) continue;
    std::string error = WithWholePath(ReloadModule(name), *file);
    if (error.empty()) {
      reloaded.push_back(name);
      continue;
    }
    failed = true;
    lastError = FirstLine(error);
    engine::LogError("script reload: " + lastError + " (" + name + " keeps its old code)",
                     error.substr(std::min(error.size(), lastError.size() + 1)));
  }
  if (reloaded.empty()) return reloaded;
  if (!failed) lastError.clear();
  engine::LogInfo("script reload: " + Joined(reloaded));
  TellScript(reloaded);
  return reloaded;
}

std::string ScriptReloader::ReloadModule(const std::string& name) {
  lua_State* L = state_.L();
  const int base = lua_gettop(L);
  std::string error;
  if (!state_.Loader().Load(L, name, &error)) return error;
  lua_pushstring(L, name.c_str());
  if (!lua::ProtectedCall(L, 1, 1, &error)) {
    lua_settop(L, base);
    return error;
  }
  const int fresh = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  const int loaded = fresh + 1;
  lua_getfield(L, loaded, name.c_str());
  const int old = fresh + 2;
  // A chunk that returns nothing has done its work on globals (or on package.loaded itself).
  if (!lua_isnil(L, fresh)) {
    if (lua_istable(L, old) && lua_istable(L, fresh) && !lua_rawequal(L, old, fresh)) {
      Refill(L, old, fresh);
    } else {
      lua_pushvalue(L, fresh);
      lua_setfield(L, loaded, name.c_str());
    }
  }
  lua_settop(L, base);
  return "";
}

void ScriptReloader::TellScript(const std::vector<std::string>& names) {
  lua_State* L = state_.L();
  lua_getfield(L, LUA_GLOBALSINDEX, "OnReload");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_createtable(L, int(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushstring(L, names[i].c_str());
    lua_rawseti(L, -2, int(i + 1));
  }
  lua::ProtectedCall(L, 1, 0, "OnReload");
}

}  // namespace sprout
