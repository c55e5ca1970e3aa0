/*
 * Runs one WebSocket connection at a time and turns what happens on it into network events and
 * received frames. Connecting makes a fresh receive stream and a new socket, whose callbacks come
 * back here and are compared with the current socket, so late reports from a replaced one are
 * ignored. Binary data goes through the receive stream to the frame callback, while failures to
 * connect, send or receive are raised as events instead of being thrown to the caller.
 */
#include "net/HTTPSocketRequest.h"

#include <exception>
#include <stdexcept>

#include "core/BuildSettings.h"
#include "diagnostics/Logger.h"
#include "net/HttpProxy.h"
#include "net/NetworkEvents.h"
#include "net/Protocal.h"

namespace sprout {

HTTPSocketRequest::~HTTPSocketRequest() { Close(); }

void HTTPSocketRequest::Connect(const std::string& url) {
  // A new stream for each connection: half a frame left from the previous one would otherwise be
  // read as the start of the first new frame.
  streamRecive = std::make_unique<ByteStream>();
  AsyncConnect(url);
}

void HTTPSocketRequest::AsyncConnect(const std::string& url) {
  auto parsed = ParseAbsoluteUrl(url);
  if (!parsed || (parsed->scheme != "ws" && parsed->scheme != "wss")) {
    // With the old socket dropped, a later Send raises SendFail instead of writing to the previous
    // server.
    webSocket = nullptr;
    RaiseNetworkEvent(Protocal::ConnectFail, "not an absolute ws or wss URL: " + url);
    return;
  }
  webSocket = WebSocket::Create(*parsed);
  if (const auto& proxy = HttpProxy::Global()) webSocket->SetProxy(*proxy);
  webSocket->SetMaxMessageBytes(BuildSettings::Current().max_message_bytes);
  webSocket->Open({
      [this](WebSocket& ws) { OnOpen(ws); },
      [this](WebSocket& ws, std::string text) { OnMessageReceived(ws, text); },
      [this](WebSocket& ws, std::vector<uint8_t> data) { OnOnBinaryReceived(ws, data); },
      [this](WebSocket& ws, uint16_t code, std::string reason) { OnClosed(ws, code, reason); },
      [this](WebSocket& ws, std::string error) { OnError(ws, error); },
  });
}

void HTTPSocketRequest::Send(int32_t protocol, std::span<const uint8_t> body) {
  Logger::LogFormat("[socket]: c ---> s  {0}", protocol);
  try {
    auto frame = BuildFrame(protocol, body);
    // Thrown inside the try so that a missing socket is reported the same way as a body too large
    // to frame: as a SendFail event that names the protocol.
    if (!webSocket) throw std::runtime_error("no connection to send on");
    webSocket->Send(std::move(frame));
  } catch (const std::exception& e) {
    RaiseNetworkEvent(Protocal::SendFail, std::to_string(protocol) + " : " + e.what());
  }
}

void HTTPSocketRequest::Close() {
  // The pointer stays set, so a close report from this socket still passes IsCurrent and reaches
  // OnClosed.
  if (webSocket) webSocket->Close();
  if (streamRecive) streamRecive->Close();
}

void HTTPSocketRequest::OnReceive(const uint8_t* bytes, size_t length) {
  if (!streamRecive) {
    RaiseNetworkEvent(Protocal::ReceiveFail);
    return;
  }
  auto failure = ReceiveFrames(*streamRecive, std::span(bytes, length), receiveMsg, BuildSettings::Current().max_message_bytes);
  if (!failure) return;
  // The broken frame would stay at the head of the stream and fail every later message, so the
  // buffered bytes go and the connection with them.
  // Raised last: a listener may drop this connection.
  if (!streamRecive->IsClosed()) streamRecive->Clear();
  Close();
  RaiseNetworkEvent(Protocal::ReceiveFail, *failure);
}

void HTTPSocketRequest::OnOpen(WebSocket& ws) {
  if (IsCurrent(ws)) RaiseNetworkEvent(Protocal::Connect);
}

void HTTPSocketRequest::OnMessageReceived(WebSocket&, const std::string&) {}  // text carries nothing for the game

void HTTPSocketRequest::OnOnBinaryReceived(WebSocket& ws, const std::vector<uint8_t>& data) {
  if (IsCurrent(ws) && !data.empty()) OnReceive(data.data(), data.size());
}

void HTTPSocketRequest::OnClosed(WebSocket& ws, uint16_t code, const std::string& message) {
  if (!IsCurrent(ws)) return;
  // Cleared before the event, so a listener that asks IsConnected gets false and may start a new
  // connection without it being overwritten here.
  webSocket = nullptr;
  RaiseNetworkEvent(Protocal::ConnectClose, std::to_string(code) + " : " + message);
}

void HTTPSocketRequest::OnError(WebSocket& ws, const std::string& error) {
  // The socket stays current after an error, so a close report that follows is still raised.
  if (IsCurrent(ws)) RaiseNetworkEvent(Protocal::Exception, error);
}

}  // namespace sprout
