#include "net/net_lua.h"
#include "lua/Class.h"
#include "net/HttpRequestManager.h"
#include "net/NetworkManager.h"

namespace sprout {

// Only the managers are visible to the scripts; the connection and the byte stream stay inside.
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
      .Method("SendHttpRequest",
              [](M& self, const std::string& method, const std::string& url, std::optional<M::ReplyHeaders> headers,
                 std::optional<std::string> body, M::ReplyFunc onDone) {
                return self.SendHttpRequest(method, url, headers.value_or(M::ReplyHeaders{}),
                                            body.value_or(std::string{}), std::move(onDone));
              })
      .Method("CancelHttpRequest", &M::CancelHttpRequest)
      .Method("IsOpen", &M::IsOpen)
      .Method("Close", &M::Close);

  // Scripts never hold an entry; the class is there so that Free has a type to take.
  lua::Class<HttpRequestEntry>(L, "HttpRequestEntry");
  lua::Class<HttpRequestManager>(L, "HttpRequestManager")
      .StaticProperty("Instance", [] { return &HttpRequestManager::Instance(); })
      .Method("Free", &HttpRequestManager::Free)
      .Method("Cancel", &HttpRequestManager::Cancel)
      .Method("SendRequest",
              [](HttpRequestManager& self, const std::string& method, const std::string& url,
                 std::optional<ReplyHeaders> headers, std::optional<std::string> body, ReplyFun onReply,
                 std::optional<bool> isAsync) {
                return self.SendRequest(method, url, headers.value_or(ReplyHeaders{}), body.value_or(std::string{}),
                                        std::move(onReply), isAsync.value_or(true));
              })
      .Method("Send", [](HttpRequestManager& self, const std::string& url, std::optional<std::string> paramStr,
                         std::function<void(const std::string&)> onResult, std::function<void()> onFault,
                         const std::string& method, std::optional<URIEncodeFun> urlEncodeFun,
                         std::optional<bool> isAsync) {
        self.Send(url, paramStr, std::move(onResult), std::move(onFault), method,
                  urlEncodeFun.value_or(URIEncodeFun{}), isAsync.value_or(true));
      });
}

}  // namespace sprout
