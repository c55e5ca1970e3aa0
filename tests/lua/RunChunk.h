#pragma once

#include <string>

#include "lua/Lua.h"

namespace sprout::lua::testing {

// Runs a chunk named "test"; "" on success, else the Lua error.
inline std::string RunChunk(lua_State* L, const std::string& source) {
  if (luaL_loadbuffer(L, source.data(), source.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }
  return "";
}

}  // namespace sprout::lua::testing
