#pragma once

#include "lua/Lua.h"

namespace sprout {

// The performance overlay for scripts. It is a UI layer, so this runs after the UI's registration.
void RegisterFPSDisplayLua(lua_State* L);

}  // namespace sprout
