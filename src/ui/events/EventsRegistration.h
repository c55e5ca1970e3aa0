#pragma once

#include "lua/Lua.h"

namespace sprout {

// The UI event components, and the pointer data, colliders and collision records they hand to
// the scripts. Runs after the engine's and the UI's own registrations.
void RegisterUiEventsLua(lua_State* L);

}  // namespace sprout
