/*
 * Runs a WebSocket peer on one background thread. Accept turns each incoming connection into a
 * Session, which collects binary message bytes in pending_, cuts complete frames out of them and
 * hands each to Answer. Answers go through outbox_, which is written one message at a time. After
 * Start, session state is touched only by handlers on the single io_context thread, so it has no
 * locks. Stop ends that thread, and the destructor calls it too.
 */
#include "app/serve/GameServer.h"

#include <utility>  // Boost 1.74 asio needs std::exchange declared first under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <thread>

namespace sprout::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The server keeps its own framing code on purpose: it is the client's peer, not a user of the
// client's byte stream, so a fault on one side cannot hide behind the same fault on the other.
void PutInt(std::string& out, int32_t value) {
  // Shifts are done on the unsigned copy so negative values are well defined; 258 comes out as the
  // bytes 00 00 01 02.
  auto v = uint32_t(value);
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// Does no bounds check: the caller must know that four bytes exist from `at` on.
int32_t GetInt(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | uint8_t(in[at + i]);
  return int32_t(v);
}

std::string Frame(int32_t protocol, const std::string& body) {
  std::string out;
  PutInt(out, int32_t(body.size()));
  PutInt(out, protocol);
  return out + body;
}

// Each pending asynchronous operation captures a shared_ptr to the session, and nothing else owns
// it. When a handler returns without starting another operation and no other is pending, the
// session is destroyed.
class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(tcp::socket socket) : ws_(std::move(socket)) {}

  // Separate from the constructor because shared_from_this needs a shared_ptr that already owns
  // the object.
  void Run() {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->ws_.binary(true);
      self->Read();
    });
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec || self->closing_) return;
      // Text messages are ignored, but their bytes must still be consumed below or they would be
      // read again as part of the next message.
      if (self->ws_.got_binary()) self->pending_ += beast::buffers_to_string(self->buffer_.cdata());
      self->buffer_.consume(self->buffer_.size());
      self->CutFrames();
      if (!self->closing_) self->Read();
    });
  }

  void CutFrames() {
    // Frames need not line up with messages: one message may hold several, and one frame may
    // arrive in pieces. With 20 bytes pending and a length of 4, the first 12 are cut and the
    // other 8 are tried as the next header.
    while (pending_.size() >= 8) {
      int32_t length = GetInt(pending_, 0);
      // Must come before the cast to size_t, which would turn a negative length into a huge one.
      if (length < 0) return Close(websocket::close_code::protocol_error, "negative frame length");
      if (pending_.size() - 8 < size_t(length)) return;
      int32_t protocol = GetInt(pending_, 4);
      std::string body = pending_.substr(8, size_t(length));
      pending_.erase(0, 8 + size_t(length));
      Answer(protocol, body);
      // Frames that follow a closing one in the same data are dropped unanswered.
      if (closing_) return;
    }
  }

  void Answer(int32_t protocol, const std::string& body) {
    // The echo is queued before any scripted reply, so a kHello frame with body "ann" brings back
    // itself and then "hello, ann" as a second message.
    Send(Frame(protocol, body));
    if (protocol == GameServer::kHello) {
      Send(Frame(GameServer::kWelcome, "hello, " + body));
    } else if (protocol == GameServer::kBurst && body.size() == 4) {
      std::string burst;
      // The count is capped at 100000, and zero or a negative count builds nothing, so no message
      // is sent. Each item is 12 bytes, so a count of 3 gives one message of 36.
      for (int32_t i = 0, n = std::min(GetInt(body, 0), 100000); i < n; ++i) {
        std::string index;
        PutInt(index, i);
        burst += Frame(GameServer::kBurstItem, index);
      }
      if (!burst.empty()) Send(std::move(burst));
    } else if (protocol == GameServer::kBye) {
      Close(websocket::close_code::normal, "bye");
    }
  }

  void Send(std::string message) {
    outbox_.push_back(std::move(message));
    // A size of 1 means no write was in flight. Otherwise the running write's handler picks the
    // message up, since the stream allows one write at a time.
    if (outbox_.size() == 1) WriteNext();
  }

  void WriteNext() {
    // The buffer refers to the string at the front of outbox_, which must stay there until the
    // handler pops it; push_back on a deque does not move it.
    ws_.async_write(asio::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->WriteNext();
      else if (self->closing_) self->SendClose();
    });
  }

  // Closes once every answer already queued has gone out.
  void Close(websocket::close_code code, const std::string& reason) {
    closing_ = true;
    closeReason_ = websocket::close_reason(code, reason);
    if (outbox_.empty()) SendClose();
  }

  void SendClose() {
    ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) {});
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::string pending_;
  std::deque<std::string> outbox_;
  bool closing_ = false;
  websocket::close_reason closeReason_;
};

}  // namespace

struct GameServer::Impl {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;

  void Accept() {
    // The handler holds a bare pointer, which works because Stop joins the thread before Impl is
    // destroyed.
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::make_shared<Session>(std::move(socket))->Run();
      Accept();
    });
  }
};

GameServer::GameServer() : impl_(std::make_unique<Impl>()) {}
GameServer::~GameServer() { Stop(); }

int GameServer::Start(const std::string& bindAddress, int port, std::string* error) {
  // Every step is skipped once ec is set, so the message reports the first failure.
  beast::error_code ec;
  auto address = asio::ip::make_address(bindAddress, ec);
  if (!ec) impl_->acceptor.open(address.is_v6() ? tcp::v6() : tcp::v4(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind({address, uint16_t(port)}, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + ec.message();
    return 0;
  }
  int bound = impl_->acceptor.local_endpoint().port();
  // The first accept is queued before the thread starts, because run() returns at once when it has
  // no work.
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
  return bound;
}

void GameServer::Stop() {
  // A thread that was never started or is already joined is not joinable, so repeated calls do
  // nothing.
  if (!impl_->thread.joinable()) return;
  impl_->io.stop();
  impl_->thread.join();
}

}  // namespace sprout::serve
