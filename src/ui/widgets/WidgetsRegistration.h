#pragma once

#include "lua/Lua.h"

namespace sprout {

// The recycling scroll view, the outline effect and the polygon chart. Runs after the UI's own
// registration (their items are layers).
void RegisterUiWidgetsLua(lua_State* L);

}  // namespace sprout
