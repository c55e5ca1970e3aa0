#include "lua/Class.h"
#include "lua/Registration.h"
#include "net/NetworkManager.h"

namespace sprout {

// Only the manager is visible to the scripts; the connection and the byte stream stay inside.
void RegisterNetLua(lua_State* L) {
  using M = NetworkManager;
  lua::Class<M, engine::Component>(L, "NetworkManager")
      .StaticProperty("Instance", [] { return M::Instance(); })
      .Method("SetOnReceiveFunc", &M::SetOnReceiveFunc)
      .Method("SetOnNetEventFunc", &M::SetOnNetEventFunc)
      .Method("SendWebConnect", &M::SendWebConnect)
      .Method("SendLuaMessage", &M::SendLuaMessage)
      .Method("OnGetHTTPRequest", &M::OnGetHTTPRequest)
      .Method("OnPostHTTPRequest", &M::OnPostHTTPRequest)
      .Method("OnDownloadRequest", &M::OnDownloadRequest)
      .Method("SendHttpGet", &M::SendHttpGet)
      .Method("SendHttpGetBytes", &M::SendHttpGetBytes)
      .Method("PostHttpBytes", &M::PostHttpBytes)
      .Method("IsOpen", &M::IsOpen)
      .Method("Close", &M::Close);
}

}  // namespace sprout
