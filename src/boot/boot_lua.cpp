#include "boot/boot_lua.h"

#include "boot/Main.h"
#include "lua/Class.h"

namespace sprout {

void RegisterBootLua(lua_State* L) {
  lua::Class<Main, engine::Component>(L, "Main")
      .Method("OnApplicationStart", &Main::OnApplicationStart)
      .StaticProperty("Instance", [] { return Main::Instance(); })
      .Field("addressType", &Main::addressType)
      .Field("projectType", &Main::projectType)
      .Field("sdkType", &Main::sdkType)
      .Field("isHotfix", &Main::isHotfix)
      .Field("isAdPlus", &Main::isAdPlus)
      .Field("APKCode", &Main::APKCode)
      .Field("bagVersion", &Main::bagVersion);
}

}  // namespace sprout
