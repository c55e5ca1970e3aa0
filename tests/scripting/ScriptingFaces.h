#pragma once

#include "core/core_lua.h"
#include "diagnostics/diagnostics_lua.h"
#include "hotupdate/hotupdate_lua.h"
#include "lua/ScriptFaces.h"
#include "scripting/scripting_lua.h"

namespace sprout::testing {

// The faces a test's Lua manager shows, up to this floor, lowest first as the client adds them.
inline void AddScriptingFaces() {
  lua::AddScriptFace("diagnostics", RegisterDiagnosticsLua);
  lua::AddScriptFace("core", RegisterCoreLua);
  lua::AddScriptFace("hotupdate", RegisterHotupdateLua);
  lua::AddScriptFace("scripting", RegisterScriptingLua);
}

}  // namespace sprout::testing
