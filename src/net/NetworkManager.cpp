/*
 * Connects the scripts with the game-server socket through two queues. Received frames and
 * outgoing messages wait in their queues until LateUpdate takes at most one from each per frame,
 * while connection events skip the queues and go straight to the event function. The socket is
 * made on first use and dropped by Close, and both queues survive a reconnect.
 */
#include "net/NetworkManager.h"

#include "net/HTTPSocketRequest.h"
#include "net/Protocal.h"
#include "scripting/EventDispatcher.h"

namespace sprout {

NetworkManager::NetworkManager() {
  OnInit();
  _instance = this;
}

NetworkManager::~NetworkManager() {
  // The listener captures this, so it has to be gone from the dispatcher before the object is.
  EventDispatcher::Instance().RemoveEventListener(Protocal::NetworkEventKey, _eventListener);
  // A newer manager may have taken over the static pointer, and that one must stay registered.
  if (_instance == this) _instance = nullptr;
}

void NetworkManager::OnInit() {
  _eventListener = EventListener([this](const EventArgs& args) { OnNetworkEvent(args); });
  EventDispatcher::Instance().AddEventListener(Protocal::NetworkEventKey, _eventListener);
}

HTTPSocketRequest& NetworkManager::SocketClient() {
  if (!_socket)
    _socket = std::make_unique<HTTPSocketRequest>(
        [this](int32_t protocol, std::vector<uint8_t> data) { OnReceiveMsg(protocol, std::move(data)); });
  return *_socket;
}

void NetworkManager::SendWebConnect(const std::string& url) {
  SocketClient().Close();
  SocketClient().Connect(url);
}

void NetworkManager::SendLuaMessage(int32_t protocol, const std::string& buffer) {
  // Only queues the bytes: three messages queued at once leave over three frames.
  std::lock_guard lock(MLockObject);
  _sendEntrys.emplace_back(protocol, std::vector<uint8_t>(buffer.begin(), buffer.end()));
}

bool NetworkManager::IsOpen() const { return _socket && _socket->IsConnected(); }

void NetworkManager::Close() {
  // SocketClient makes a socket if there is none, so this is valid without a connection. After the
  // reset below, OnNetworkEvent ignores further events.
  SocketClient().Close();
  _socket.reset();
}

void NetworkManager::OnReceiveMsg(int32_t protocol, std::vector<uint8_t> data) {
  std::lock_guard lock(MLockObject);
  _msgEntrys.emplace_back(protocol, std::move(data));
}

void NetworkManager::LateUpdate() {
  {
    std::lock_guard lock(MLockObject);
    if (!_msgEntrys.empty()) {
      // Moved out and popped before the call, so a receive function that looks at the queue or
      // adds to it no longer finds this message there. It runs with the lock held, which works
      // because the mutex is recursive.
      MsgEntry entry = std::move(_msgEntrys.front());
      _msgEntrys.pop_front();
      // Taken while no receive function is set, a message is dropped.
      if (_onReceiveFunc) _onReceiveFunc(entry.Protocol, std::string(entry.Data.begin(), entry.Data.end()));
    }
  }
  // Sending follows receiving, so a reply queued by the receive function can leave in the same
  // frame if nothing was waiting ahead of it.
  std::lock_guard lock(MLockObject);
  if (!_sendEntrys.empty()) {
    MsgEntry entry = std::move(_sendEntrys.front());
    _sendEntrys.pop_front();
    // The message is already off the queue, so one that fails to send is reported by an event and
    // not tried again.
    SocketClient().Send(entry.Protocol, entry.Data);
  }
}

void NetworkManager::OnNetworkEvent(const EventArgs& args) {
  if (!_socket || args.empty()) return;
  auto code = int32_t(args[0].Number());
  // An event without text reaches the script as an empty string, so the function gets two
  // arguments either way.
  std::string text = args.size() >= 2 ? args[1].String() : std::string();
  if (_onNetEventFunc) _onNetEventFunc(code, text);
}

void NetworkManager::OnDestroy() { Close(); }

size_t NetworkManager::ReceivedCount() const {
  std::lock_guard lock(MLockObject);
  return _msgEntrys.size();
}

size_t NetworkManager::SendCount() const {
  std::lock_guard lock(MLockObject);
  return _sendEntrys.size();
}

}  // namespace sprout
