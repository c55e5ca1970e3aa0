#include "sdk/sdk_lua.h"
#include "lua/Class.h"
#include "sdk/SDKInterface.h"
#include "sdk/SDKListener.h"

namespace sprout {

void RegisterSdkLua(lua_State* L) {
  lua::Class<SDKInterface>(L, "SDKInterface")
      .Method("SDKCallInterface", &SDKInterface::SDKCallInterface)
      .Method("SDKGetInterface", &SDKInterface::SDKGetInterface)
      .Method("OnSendJson", &SDKInterface::OnSendJson)
      .StaticMethod("OnGetJson", &SDKInterface::OnGetJson);
  lua::RegisterSingleton<SDKInterface>(L, "Singleton_SDKInterface");
}

}  // namespace sprout
