#pragma once

#include "lua/Lua.h"

namespace sprout {

// ResUpdate, its records and Singleton_ResUpdate for the scripts.
void RegisterResUpdateLua(lua_State* L);

}  // namespace sprout
