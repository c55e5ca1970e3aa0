#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/HttpProxy.h"
#include "net/Url.h"

namespace sprout {

class WebSocketSession;

// The HTTP client library's WebSocket client (Boost.Beast): binary and text messages, keep-alive
// pings, per-message deflate offered, TLS with the system's certificate validation for wss, an
// HTTP proxy when one is given. Its network work runs on the library's I/O thread; every handler
// runs on the main thread when the frame loop drains the main-thread queue.
class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  struct Handlers {
    std::function<void(WebSocket&)> onOpen;
    std::function<void(WebSocket&, std::string text)> onText;
    std::function<void(WebSocket&, std::vector<uint8_t> data)> onBinary;
    std::function<void(WebSocket&, uint16_t code, std::string reason)> onClosed;
    std::function<void(WebSocket&, std::string error)> onError;
  };

  static std::shared_ptr<WebSocket> Create(AbsoluteUrl url);
  ~WebSocket();

  // Proxy for the upgrade request; only before Open.
  void SetProxy(std::optional<HttpProxy> proxy) { proxy_ = std::move(proxy); }
  // A larger message from the server fails the connection with an error naming the limit; only
  // before Open.
  void SetMaxMessageBytes(uint64_t bytes) { maxMessageBytes_ = bytes; }
  void Open(Handlers handlers);
  // One binary message; throws std::runtime_error when the socket is not open.
  void Send(std::vector<uint8_t> data);
  // Starts the closing handshake; onClosed follows once it completes (or the connection drops).
  void Close(uint16_t code = 1000, const std::string& reason = {});
  // Open as the main thread has been told: true between onOpen and onClosed / onError.
  bool IsOpen() const { return state_ == State::Open; }

 private:
  friend class WebSocketSession;
  enum class State { Idle, Connecting, Open, Closing, Done };

  explicit WebSocket(AbsoluteUrl url) : url_(std::move(url)) {}

  // Main-thread deliveries from the session.
  void DeliverOpen();
  void DeliverMessage(bool text, std::vector<uint8_t> data);
  void DeliverClosed(uint16_t code, std::string reason);
  void DeliverError(std::string error);

  AbsoluteUrl url_;
  std::optional<HttpProxy> proxy_;
  uint64_t maxMessageBytes_ = 64ull << 20;
  Handlers handlers_;
  State state_ = State::Idle;
  std::shared_ptr<WebSocketSession> session_;
};

}  // namespace sprout
