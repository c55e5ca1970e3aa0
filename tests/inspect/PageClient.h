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

// A page's WebSocket: what the inspector sends is collected on a reader thread.
class PageClient {
public:
  PageClient(int port, const std::string &token) : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"),
                              static_cast<unsigned short>(port)});
    ws_.handshake("127.0.0.1", "/ws?token=" + token);
    reader_ = std::thread([this] {
      for (;;) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec)
          break;
        std::lock_guard lock(mutex_);
        messages_.push_back(
            nlohmann::json::parse(beast::buffers_to_string(buffer.cdata())));
      }
      std::lock_guard lock(mutex_);
      closed_ = true;
    });
  }
  ~PageClient() { Close(); }

  void Send(const nlohmann::json &message) {
    ws_.write(asio::buffer(message.dump()));
  }

  // Drops the connection without a closing handshake, as a closed tab or a dead
  // network does.
  void Close() {
    beast::error_code ignored;
    ws_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    if (reader_.joinable())
      reader_.join();
    ws_.next_layer().close(ignored);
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
  asio::io_context io_;
  beast::websocket::stream<asio::ip::tcp::socket> ws_;
  std::thread reader_;
  std::mutex mutex_;
  std::deque<nlohmann::json> messages_;
  bool closed_ = false;
};

} // namespace sprout::inspect::testing
