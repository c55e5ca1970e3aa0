#pragma once

#include <string>

#include "lua/Lua.h"

namespace sprout::lua::testing {

// A global of a running machine as the scripts' tostring shows it ("nil" when unset).
inline std::string GlobalText(lua_State* L, const std::string& name) {
  lua_getglobal(L, "tostring");
  lua_getglobal(L, name.c_str());
  lua_call(L, 1, 1);
  std::string value = lua_tostring(L, -1);
  lua_pop(L, 1);
  return value;
}

}  // namespace sprout::lua::testing
