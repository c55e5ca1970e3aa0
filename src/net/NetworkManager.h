#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "lua/Callback.h"
#include "net/FrameReceiver.h"
#include "net/ReplyHeaders.h"
#include "scripting/EventHandler.h"

namespace sprout {
namespace engine {
class WebRequest;
}

class HTTPSocketRequest;

// The scripts' one door to the game server: two FIFO queues of messages under MLockObject, one
// received message handed to the scripts and one queued message sent per frame in the late phase,
// connection events forwarded at once. Also carries the one-shot HTTP requests. Main thread only.
class NetworkManager : public engine::Component {
 public:
  class MsgEntry {
   public:
    MsgEntry(int32_t protocol, std::vector<uint8_t> data) : Protocol(protocol), Data(std::move(data)) {}
    int32_t Protocol;
    std::vector<uint8_t> Data;
  };
  using ReceiveMsg = FrameHandler;
  // Script callbacks; byte strings travel as std::string.
  using OnReceiveFunc = lua::Callback<void(int32_t protocol, const std::string& body)>;
  using OnNetEventFunc = lua::Callback<void(int32_t code, const std::string& text)>;
  using TextFunc = lua::Callback<void(const std::string&)>;
  using NoArgFunc = lua::Callback<void()>;
  using ReplyHeaders = sprout::ReplyHeaders;
  // ok is true only for a whole 2xx body; status, headers and body are those of whatever response
  // came (status 0 when none did), error is empty on success.
  using ReplyFunc = lua::Callback<void(bool ok, int32_t status, const std::string& body, const ReplyHeaders& headers,
                                       const std::string& error)>;

  // Shared by all instances; re-entrant, so a receive function may queue messages.
  static inline std::recursive_mutex MLockObject;

  NetworkManager();
  ~NetworkManager() override;
  static NetworkManager* Instance() { return _instance; }

  void SetOnReceiveFunc(OnReceiveFunc onReceivFunc) { _onReceiveFunc = std::move(onReceivFunc); }
  void SetOnNetEventFunc(OnNetEventFunc onNetEventFunc) { _onNetEventFunc = std::move(onNetEventFunc); }
  void SendWebConnect(const std::string& url);
  void SendLuaMessage(int32_t protocol, const std::string& buffer);
  bool IsOpen() const;
  void Close();

  // One-shot HTTP requests. The first three go through the HTTP client library and throw
  // std::invalid_argument for a URL that is not absolute; the last three are engine requests.
  void OnGetHTTPRequest(const std::string& url, TextFunc callFunc, TextFunc failFunc);
  void OnPostHTTPRequest(const std::string& url, const std::string& jsonData, TextFunc callFunc, TextFunc failFunc);
  void OnDownloadRequest(const std::string& url, TextFunc callFunc, TextFunc failFunc);
  void SendHttpGet(const std::string& url, TextFunc callFunc, NoArgFunc failFunc);
  void SendHttpGetBytes(const std::string& url, TextFunc callFunc, NoArgFunc failFunc);
  void PostHttpBytes(const std::string& url, const std::string& jsonData, TextFunc succeedFunc, TextFunc failFunc);
  // An engine request with the caller's method, headers and raw (binary) body; onDone is called
  // exactly once. Returns the request's id for CancelHttpRequest. Throws std::invalid_argument for
  // a header that cannot be sent (a line break or control character in it).
  int32_t SendHttpRequest(const std::string& method, const std::string& url, const ReplyHeaders& headers,
                          std::string body, ReplyFunc onDone);
  // Ends a request in flight: its onDone is then called once, as failed ("Request aborted").
  // False when the id is not in flight.
  bool CancelHttpRequest(int32_t id);

  // The per-frame dispatch.
  void LateUpdate() override;
  void OnDestroy() override;

  // Queue lengths (tests and the overlay).
  size_t ReceivedCount() const;
  size_t SendCount() const;

 private:
  void OnInit();
  void OnReceiveMsg(int32_t protocol, std::vector<uint8_t> data);
  void OnNetworkEvent(const EventArgs& args);
  HTTPSocketRequest& SocketClient();

  engine::Routine SysSendGetRequestBytes(std::string url, TextFunc callFunc, NoArgFunc failFunc);
  engine::Routine SysPostRequestBytes(std::string url, std::string postBytes, TextFunc succeedFunc, TextFunc failFunc);
  engine::Routine SysHttpExchange(int32_t id, std::shared_ptr<engine::WebRequest> request, ReplyFunc onDone);

  static inline NetworkManager* _instance = nullptr;

  std::unique_ptr<HTTPSocketRequest> _socket;
  OnReceiveFunc _onReceiveFunc;
  OnNetEventFunc _onNetEventFunc;
  std::deque<MsgEntry> _msgEntrys;
  std::deque<MsgEntry> _sendEntrys;
  EventListener _eventListener;
  std::map<int32_t, std::weak_ptr<engine::WebRequest>> _httpRequests;  // in flight, by id
  int32_t _lastHttpId = 0;
};

}  // namespace sprout
