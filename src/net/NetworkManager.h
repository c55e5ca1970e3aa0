#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "lua/Callback.h"
#include "net/FrameReceiver.h"
#include "scripting/EventHandler.h"

namespace sprout {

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

  static inline NetworkManager* _instance = nullptr;

  std::unique_ptr<HTTPSocketRequest> _socket;
  OnReceiveFunc _onReceiveFunc;
  OnNetEventFunc _onNetEventFunc;
  std::deque<MsgEntry> _msgEntrys;
  std::deque<MsgEntry> _sendEntrys;
  EventListener _eventListener;
};

}  // namespace sprout
