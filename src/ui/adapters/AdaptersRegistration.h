#pragma once

#include "lua/Lua.h"

namespace sprout {

// The screen adapters' safe-area switch, the clip components and the night post-process, for scripts.
void RegisterUiAdaptersLua(lua_State* L);

}  // namespace sprout
