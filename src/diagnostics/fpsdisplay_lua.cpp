/*
 * Binds FPSDisplay to Lua as a class derived from UILayer. Instance has only a getter, which reads
 * m_instance anew at each access.
 */
#include "diagnostics/FPSDisplay.h"
#include "diagnostics/FPSDisplayRegistration.h"
#include "lua/Class.h"

namespace sprout {

void RegisterFPSDisplayLua(lua_State* L) {
  lua::Class<FPSDisplay, UILayer>(L, "FPSDisplay")
      .StaticMethod("Create", &FPSDisplay::Create)
      .StaticProperty("Instance", [] { return FPSDisplay::m_instance; })
      .Method("DisplayData", &FPSDisplay::DisplayData)
      .Method("getMemory", &FPSDisplay::getMemory)
      .Field("deltaStats", &FPSDisplay::deltaStats);
}

}  // namespace sprout
