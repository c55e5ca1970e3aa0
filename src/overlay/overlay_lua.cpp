#include "overlay/overlay_lua.h"

#include "lua/Class.h"
#include "overlay/FPSDisplay.h"

namespace sprout {

void RegisterOverlayLua(lua_State* L) {
  lua::Class<FPSDisplay, UILayer>(L, "FPSDisplay")
      .StaticMethod("Create", &FPSDisplay::Create)
      .StaticProperty("Instance", [] { return FPSDisplay::m_instance; })
      .Method("DisplayData", &FPSDisplay::DisplayData)
      .Method("getMemory", &FPSDisplay::getMemory)
      .Field("deltaStats", &FPSDisplay::deltaStats);
}

}  // namespace sprout
