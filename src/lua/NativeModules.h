#pragma once

#include "lua/Lua.h"

namespace sprout::lua {

// Opens the native modules the scripts require, in this order: pb, lpeg, bit, socket.core, then
// cjson and cjson.safe stored in package.loaded under those names.
void OpenNativeModules(lua_State* L);

}  // namespace sprout::lua
