/*
 * Binds the Debuger class to Lua under its own name, as one table of static functions and values.
 */
#include "diagnostics/diagnostics_lua.h"
#include "diagnostics/Debuger.h"
#include "lua/Class.h"

namespace sprout {

void RegisterDiagnosticsLua(lua_State* L) {
  // EnableLog goes through a getter and setter pair, so a script's assignment runs SetEnableLog,
  // while CacheLogList and EnableCache are bound by address.
  lua::Class<Debuger>(L, "Debuger")
      .StaticMethod("ClearCache", &Debuger::ClearCache)
      .StaticMethod("LogCache", &Debuger::LogCache)
      .StaticMethod("Log", &Debuger::Log)
      .StaticMethod("LogError", &Debuger::LogError)
      .StaticMethod("LogWarning", &Debuger::LogWarning)
      .StaticMethod("DrawLine", &Debuger::DrawLine)
      .StaticMethod("DrawRay", &Debuger::DrawRay)
      .StaticField("CacheLogList", &Debuger::CacheLogList)
      .StaticField("EnableCache", &Debuger::EnableCache)
      .StaticProperty("EnableLog", &Debuger::EnableLog, &Debuger::SetEnableLog);
}

}  // namespace sprout
