#pragma once

#include "lua/Lua.h"

namespace sprout {

// This subsystem's script face (lua/ScriptFaces.h).
void RegisterResourcesLua(lua_State* L);

}  // namespace sprout
