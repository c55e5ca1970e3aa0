#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/ByteStream.h"
#include "net/FrameReceiver.h"
#include "net/WebSocket.h"

namespace sprout {

// The game-server connection: frames each message as one binary WebSocket message, cuts frames
// out of the received bytes and hands them to its receive callback, and raises connection events
// under "NetworkEventKey". Used on the main thread only.
class HTTPSocketRequest {
 public:
  static constexpr uint8_t SOCKET_SEND_HEAD_LEN = 4;
  static constexpr uint8_t SOCKET_RECEIVE_HEAD_LEN = 4;

  explicit HTTPSocketRequest(FrameHandler receiveMsg) : receiveMsg(std::move(receiveMsg)) {}
  ~HTTPSocketRequest();
  HTTPSocketRequest(const HTTPSocketRequest&) = delete;
  HTTPSocketRequest& operator=(const HTTPSocketRequest&) = delete;

  void Connect(const std::string& url);
  void AsyncConnect(const std::string& url);
  // An empty body sends a frame with length 0.
  void Send(int32_t protocol, std::span<const uint8_t> body = {});
  void Close();
  bool IsConnected() const { return webSocket && webSocket->IsOpen(); }

  // The receive step for one binary message.
  void OnReceive(const uint8_t* bytes, size_t length);

  // The receive stream (tests look at what it keeps between messages).
  const ByteStream* ReceiveStream() const { return streamRecive.get(); }

 private:
  void OnOpen(WebSocket& ws);
  void OnMessageReceived(WebSocket& ws, const std::string& message);
  void OnOnBinaryReceived(WebSocket& ws, const std::vector<uint8_t>& data);
  void OnClosed(WebSocket& ws, uint16_t code, const std::string& message);
  void OnError(WebSocket& ws, const std::string& error);
  bool IsCurrent(const WebSocket& ws) const { return webSocket.get() == &ws; }

  std::unique_ptr<ByteStream> streamRecive;
  FrameHandler receiveMsg;
  std::shared_ptr<WebSocket> webSocket;
};

}  // namespace sprout
