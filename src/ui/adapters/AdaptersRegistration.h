#pragma once

#include "lua/Lua.h"

namespace sprout {

// The clip components and the night post-process, for scripts.
void RegisterUiAdaptersLua(lua_State* L);

}  // namespace sprout
