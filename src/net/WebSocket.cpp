#include "net/WebSocket.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <variant>

#include "engine/MainThreadQueue.h"
#include "net/NetworkThread.h"

namespace sprout {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(30);
// Silence after which the client pings; a peer that stays silent as long again is dropped.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Received messages are read in pieces of this size; a buffer larger than kKeptRoom is released
// after its message.
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kKeptRoom = 1024 * 1024;

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  out.resize(size_t(n));
  return out;
}

// Beast 1.74 has no size threshold: once the server agrees, small messages are compressed too.
websocket::permessage_deflate DeflateOffer() {
  websocket::permessage_deflate pmd;
  pmd.client_enable = true;
  pmd.compLevel = 6;
  pmd.client_max_window_bits = 15;
  pmd.server_max_window_bits = 15;
  pmd.client_no_context_takeover = false;
  pmd.server_no_context_takeover = false;
  return pmd;
}

}  // namespace

// The I/O-thread half of one WebSocket. Everything here runs on the network thread; results go
// to the owner on the main thread, and at most one of closed / error is ever reported.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(AbsoluteUrl url, std::optional<HttpProxy> proxy, uint64_t maxMessageBytes, std::weak_ptr<WebSocket> owner)
      : url_(std::move(url)), proxy_(std::move(proxy)), maxMessageBytes_(maxMessageBytes), owner_(std::move(owner)) {}
  virtual ~WebSocketSession() = default;

  virtual void Start() = 0;
  virtual void Write(std::vector<uint8_t> data) = 0;
  virtual void Close(uint16_t code, std::string reason) = 0;
  // The owner is gone: drop the connection without a word.
  virtual void Abort() = 0;

 protected:
  template <typename F>
  void ToOwner(F deliver) {
    engine::MainThreadQueue::Instance().Post([owner = owner_, deliver = std::move(deliver)]() mutable {
      if (auto ws = owner.lock()) deliver(*ws);
    });
  }
  void ReportOpen() {
    ToOwner([](WebSocket& ws) { ws.DeliverOpen(); });
  }
  void ReportMessage(bool text, std::vector<uint8_t> data) {
    ToOwner([text, data = std::move(data)](WebSocket& ws) mutable { ws.DeliverMessage(text, std::move(data)); });
  }
  void ReportClosed(uint16_t code, std::string reason) {
    if (finished_) return;
    finished_ = true;
    ToOwner([code, reason = std::move(reason)](WebSocket& ws) mutable { ws.DeliverClosed(code, std::move(reason)); });
  }
  void ReportError(std::string error) {
    if (finished_) return;
    finished_ = true;
    ToOwner([error = std::move(error)](WebSocket& ws) mutable { ws.DeliverError(std::move(error)); });
  }

  AbsoluteUrl url_;
  std::optional<HttpProxy> proxy_;
  uint64_t maxMessageBytes_;
  std::weak_ptr<WebSocket> owner_;
  bool finished_ = false;
};

namespace {

template <bool kSecure>
class BasicSession final : public WebSocketSession {
  using Transport = std::conditional_t<kSecure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

 static auto MakeTlsContext() {
    if constexpr (kSecure) return asio::ssl::context(asio::ssl::context::tls_client);
    else return std::monostate{};
  }

 public:
  BasicSession(AbsoluteUrl url, std::optional<HttpProxy> proxy, uint64_t maxMessageBytes, std::weak_ptr<WebSocket> owner)
      : WebSocketSession(std::move(url), std::move(proxy), maxMessageBytes, std::move(owner)),
        resolver_(NetworkThread::Instance().Context()),
        ws_(MakeStream()) {}

  void Start() override {
    const std::string& host = proxy_ ? proxy_->host : url_.host;
    uint16_t port = proxy_ ? proxy_->port : url_.port;
    resolver_.async_resolve(host, std::to_string(port),
                            [self = Self()](error_code ec, tcp::resolver::results_type results) {
                              self->OnResolved(ec, std::move(results));
                            });
  }

  void Write(std::vector<uint8_t> data) override {
    if (!open_ || finished_) return;
    outbox_.push_back(std::move(data));
    if (outbox_.size() == 1) WriteNext();
  }

  void Close(uint16_t code, std::string reason) override {
    if (finished_ || closing_) return;
    closing_ = true;
    if (!open_) {
      // Still connecting: give up the attempt; that is the whole closure.
      ReportClosed(code, std::move(reason));
      Drop();
      return;
    }
    ws_.async_close(websocket::close_reason(websocket::close_code(code), reason), [self = Self()](error_code ec) {
      if (self->finished_) return;
      if (ec) return self->Fail(ec, "close");
      self->ReportClosed(self->ws_.reason().code, std::string(self->ws_.reason().reason.c_str()));
    });
  }

  void Abort() override {
    finished_ = true;
    Drop();
  }

 private:
  std::shared_ptr<BasicSession> Self() { return std::static_pointer_cast<BasicSession>(shared_from_this()); }

  Transport MakeStream() {
    if constexpr (kSecure) {
      tls_.set_default_verify_paths();
      tls_.set_verify_mode(asio::ssl::verify_peer);
      return Transport(NetworkThread::Instance().Context(), tls_);
    } else {
      return Transport(NetworkThread::Instance().Context());
    }
  }

  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(ws_); }

  void Drop() {
    resolver_.cancel();
    error_code ignored;
    Tcp().socket().close(ignored);
  }

  // An error ends the session: a closure we asked for reads as that closure, anything else as
  // the error it is.
  void Fail(error_code ec, const std::string& context = {}) {
    if (ec == websocket::error::closed) {
      ReportClosed(ws_.reason().code, std::string(ws_.reason().reason.c_str()));
    } else {
      ReportError(context.empty() ? ec.message() : context + ": " + ec.message());
    }
    Drop();
  }

  void OnResolved(error_code ec, tcp::resolver::results_type results) {
    if (finished_) return;
    if (ec) return Fail(ec, "resolve");
    Tcp().expires_after(kConnectTimeout);
    Tcp().async_connect(results, [self = Self()](error_code ec, const tcp::endpoint&) { self->OnConnected(ec); });
  }

  void OnConnected(error_code ec) {
    if (finished_) return;
    if (ec) return Fail(ec, "connect");
    if (proxy_) return OpenTunnel();
    StartTls();
  }

  // A CONNECT tunnel through the proxy: a plain forwarding proxy cannot carry the upgraded
  // connection, so ws goes through the tunnel as wss does.
  void OpenTunnel() {
    std::string authority = url_.HostHeader().find(':') == std::string::npos
                                ? url_.HostHeader() + ":" + std::to_string(url_.port)
                                : url_.HostHeader();
    proxyRequest_ = {http::verb::connect, authority, 11};
    proxyRequest_.set(http::field::host, authority);
    if (!proxy_->user.empty())
      proxyRequest_.set(http::field::proxy_authorization, "Basic " + Base64(proxy_->user + ":" + proxy_->password));
    http::async_write(Tcp(), proxyRequest_, [self = Self()](error_code ec, size_t) {
      if (self->finished_) return;
      if (ec) return self->Fail(ec, "proxy");
      self->proxyReply_.skip(true);  // a CONNECT answer has no body
      http::async_read_header(self->Tcp(), self->buffer_, self->proxyReply_, [self](error_code ec, size_t) {
        if (self->finished_) return;
        if (ec) return self->Fail(ec, "proxy");
        unsigned status = self->proxyReply_.get().result_int();
        if (status != 200) return self->Fail(asio::error::connection_refused, "proxy answered " + std::to_string(status));
        self->StartTls();
      });
    });
  }

  void StartTls() {
    if constexpr (kSecure) {
      if (!SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), url_.host.c_str()))
        return Fail(error_code(int(ERR_get_error()), asio::error::get_ssl_category()), "tls");
      ws_.next_layer().set_verify_callback(asio::ssl::host_name_verification(url_.host));
      ws_.next_layer().async_handshake(asio::ssl::stream_base::client, [self = Self()](error_code ec) {
        if (self->finished_) return;
        if (ec) return self->Fail(ec, "tls");
        self->StartUpgrade();
      });
    } else {
      StartUpgrade();
    }
  }

  void StartUpgrade() {
    // The WebSocket keeps its own time: handshake limit, then keep-alive pings when idle.
    Tcp().expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    timeouts.idle_timeout = kIdleTimeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(DeflateOffer());
    ws_.read_message_max(0);  // no limit of the library's own: ReadNext keeps ours
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(http::field::user_agent, "sprout"); }));
    ws_.async_handshake(url_.HostHeader(), url_.target, [self = Self()](error_code ec) {
      if (self->finished_) return;
      if (ec) return self->Fail(ec, "handshake");
      self->open_ = true;
      self->ws_.binary(true);
      self->ReportOpen();
      self->ReadNext();
    });
  }

  // A message is read a piece at a time so one above the limit is refused before it fills memory.
  void ReadNext() {
    buffer_.reserve(buffer_.size() + kReadPiece);
    ws_.async_read_some(buffer_, kReadPiece, [self = Self()](error_code ec, size_t) {
      if (self->finished_) return;
      // Our own closing handshake cancels the read and reports when it completes.
      if (ec == asio::error::operation_aborted && self->closing_) return;
      if (ec) return self->Fail(ec);
      if (self->buffer_.size() > self->maxMessageBytes_) return self->RefuseTooBig();
      if (!self->ws_.is_message_done()) return self->ReadNext();
      auto data = self->buffer_.cdata();
      auto* begin = static_cast<const uint8_t*>(data.data());
      self->ReportMessage(self->ws_.got_text(), std::vector<uint8_t>(begin, begin + data.size()));
      self->buffer_.consume(data.size());
      // A big message's room is given back; the usual small ones reuse theirs.
      if (self->buffer_.capacity() > kKeptRoom) self->buffer_.shrink_to_fit();
      self->ReadNext();
    });
  }

  void RefuseTooBig() {
    ReportError("message too big: the server sent a message above max_message_bytes (" + std::to_string(maxMessageBytes_) +
                " bytes)");
    buffer_.clear();
    buffer_.shrink_to_fit();
    ws_.async_close(websocket::close_code::too_big, [self = Self()](error_code) { self->Drop(); });
  }

  void WriteNext() {
    ws_.async_write(asio::buffer(outbox_.front()), [self = Self()](error_code ec, size_t) {
      if (self->finished_) return;
      if (ec) return self->Fail(ec, "send");
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->WriteNext();
    });
  }

  std::conditional_t<kSecure, asio::ssl::context, std::monostate> tls_{MakeTlsContext()};
  tcp::resolver resolver_;
  websocket::stream<Transport> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<uint8_t>> outbox_;
  http::request<http::empty_body> proxyRequest_;
  http::response_parser<http::empty_body> proxyReply_;
  bool open_ = false;
  bool closing_ = false;
};

}  // namespace

std::shared_ptr<WebSocket> WebSocket::Create(AbsoluteUrl url) {
  return std::shared_ptr<WebSocket>(new WebSocket(std::move(url)));
}

WebSocket::~WebSocket() {
  // A closing handshake under way finishes on its own (within the library's close time-out).
  if (session_ && state_ != State::Closing) NetworkThread::Post([session = session_] { session->Abort(); });
}

void WebSocket::Open(Handlers handlers) {
  if (state_ != State::Idle) throw std::logic_error("a WebSocket opens once");
  handlers_ = std::move(handlers);
  state_ = State::Connecting;
  if (url_.secure())
    session_ = std::make_shared<BasicSession<true>>(url_, proxy_, maxMessageBytes_, weak_from_this());
  else
    session_ = std::make_shared<BasicSession<false>>(url_, proxy_, maxMessageBytes_, weak_from_this());
  NetworkThread::Post([session = session_] { session->Start(); });
}

void WebSocket::Send(std::vector<uint8_t> data) {
  if (state_ != State::Open) throw std::runtime_error("the WebSocket is not open");
  NetworkThread::Post([session = session_, data = std::move(data)]() mutable { session->Write(std::move(data)); });
}

void WebSocket::Close(uint16_t code, const std::string& reason) {
  if (state_ != State::Connecting && state_ != State::Open) return;
  state_ = State::Closing;
  NetworkThread::Post([session = session_, code, reason] { session->Close(code, reason); });
}

void WebSocket::DeliverOpen() {
  if (state_ != State::Connecting) return;  // closed before the open reached us
  state_ = State::Open;
  if (handlers_.onOpen) handlers_.onOpen(*this);
}

void WebSocket::DeliverMessage(bool text, std::vector<uint8_t> data) {
  if (state_ != State::Open) return;  // once closing is asked for, what still arrives is dropped
  if (text) {
    if (handlers_.onText) handlers_.onText(*this, std::string(data.begin(), data.end()));
  } else if (handlers_.onBinary) {
    handlers_.onBinary(*this, std::move(data));
  }
}

void WebSocket::DeliverClosed(uint16_t code, std::string reason) {
  state_ = State::Done;
  if (handlers_.onClosed) handlers_.onClosed(*this, code, std::move(reason));
}

void WebSocket::DeliverError(std::string error) {
  state_ = State::Done;
  if (handlers_.onError) handlers_.onError(*this, std::move(error));
}

}  // namespace sprout
