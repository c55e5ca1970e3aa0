#pragma once

#include <utility> // Boost 1.74 asio needs std::exchange declared first under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace sprout::inspect::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;

// The first line of the answer to a raw request sent as written (paths are not
// normalised).
inline std::string StatusLine(int port, const std::string &request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  asio::write(socket, asio::buffer(request));
  asio::streambuf answer;
  beast::error_code ec;
  asio::read_until(socket, answer, "\r\n\r\n", ec);
  std::string text{asio::buffers_begin(answer.data()),
                   asio::buffers_end(answer.data())};
  return text;
}

// A page's WebSocket: what the inspector sends is collected on the client's own
// I/O thread, which also does the writes (a stream takes one reader and one
// writer at a time).
class PageClient {
public:
  PageClient(int port, const std::string &token) : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"),
                              static_cast<unsigned short>(port)});
    ws_.handshake("127.0.0.1", "/ws?token=" + token);
    Read();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~PageClient() { Close(); }

  void Send(const nlohmann::json &message) {
    asio::post(io_, [this, text = message.dump()]() mutable {
      outbox_.push_back(std::move(text));
      if (outbox_.size() == 1)
        Write();
    });
  }

  // Drops the connection without a closing handshake, as a closed tab or a
  // dead network does.
  void Close() {
    if (!thread_.joinable())
      return;
    asio::post(io_, [this] {
      beast::error_code ignored;
      ws_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      ws_.next_layer().close(ignored);
    });
    thread_.join();
  }

  // The first message of `type` not taken yet that satisfies `match`, removed;
  // null when none.
  template <typename Match>
  nlohmann::json Take(const std::string &type, Match match) {
    std::lock_guard lock(mutex_);
    for (auto it = messages_.begin(); it != messages_.end(); ++it)
      if ((*it)["type"] == type && match(*it)) {
        nlohmann::json found = std::move(*it);
        messages_.erase(it);
        return found;
      }
    return nullptr;
  }
  nlohmann::json Take(const std::string &type) {
    return Take(type, [](const nlohmann::json &) { return true; });
  }

private:
  void Read() {
    ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
      if (ec)
        return;
      {
        std::lock_guard lock(mutex_);
        messages_.push_back(
            nlohmann::json::parse(beast::buffers_to_string(buffer_.cdata())));
      }
      buffer_.consume(buffer_.size());
      Read();
    });
  }
  void Write() {
    ws_.async_write(asio::buffer(outbox_.front()),
                    [this](beast::error_code ec, size_t) {
                      outbox_.pop_front();
                      if (!ec && !outbox_.empty())
                        Write();
                    });
  }

  asio::io_context io_;
  beast::websocket::stream<asio::ip::tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<nlohmann::json> messages_;
};

} // namespace sprout::inspect::testing
