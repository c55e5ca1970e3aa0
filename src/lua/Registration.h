#pragma once

#include "lua/Lua.h"

// Every subsystem that shows classes to the scripts defines its hook in a file next to those
// classes (`<subsystem>_lua.cpp`), registering them with lua::Class / lua::Enum. The Lua manager
// calls each hook once, in this order, right after the machine opens (src/scripting/
// FrameworkBindings.cpp holds the one list of calls; explicit calls survive static linking, where
// self-registering initialisers would be dropped). Classes inside a subsystem need no list: its
// hook registers them, base classes first.
namespace sprout::lua {
void RegisterEngineLua(lua_State* L);  // nodes, components, vectors, colours, time
}  // namespace sprout::lua

namespace sprout {
void RegisterCoreLua(lua_State* L);
void RegisterDiagnosticsLua(lua_State* L);
void RegisterHotupdateLua(lua_State* L);
void RegisterResourcesLua(lua_State* L);
void RegisterNetLua(lua_State* L);
void RegisterScriptingLua(lua_State* L);
void RegisterUiLua(lua_State* L);
void RegisterAudioLua(lua_State* L);
void RegisterSdkLua(lua_State* L);
void RegisterGameplayLua(lua_State* L);
void RegisterUtilLua(lua_State* L);
}  // namespace sprout
