#pragma once

#include "lua/Lua.h"

namespace sprout {

// Registers every script-visible class on a new machine by calling each subsystem's hook
// (lua/Registration.h). A hook that fails is logged and the others still run.
void RegisterFrameworkClasses(lua_State* L);

}  // namespace sprout
