/*
 * Serves HTTP with blocking calls: one thread accepts, and each connection gets a thread that runs
 * Serve. Serve parses a request, copies it into an HttpRequest, calls the handler and writes the
 * HttpResponse, repeating while the connection is kept alive. The mutex guards the lists of
 * sockets and session threads, which the accept thread fills and Stop reads. Stop depends on its
 * order: end accepting first, then wake the sessions, then join them.
 */
#include "app/serve/HttpServer.h"

#include <utility>  // Boost 1.74 asio needs std::exchange declared first under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <sys/socket.h>
#include <mutex>

namespace sprout::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex digits
// after it is kept as it is, and so is "+".
static std::string PercentDecode(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(uint8_t(in[i + 1])) && std::isxdigit(uint8_t(in[i + 2]))) {
      out += char(std::stoi(in.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

struct HttpServer::Impl {
  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptThread;
  std::mutex mutex;
  std::list<std::thread> sessions;
  std::list<std::shared_ptr<tcp::socket>> sockets;
  std::atomic<bool> stopping{false};

  void Serve(std::shared_ptr<tcp::socket> socket) {
    // Lives outside the loop because a read may also take in the start of the next request on the
    // connection.
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
      // A parser handles a single message, so each request needs a new one.
      http::request_parser<http::string_body> parser;
      // A body above 256 MiB makes the read fail, which ends the connection without calling the
      // handler.
      parser.body_limit(256 * 1024 * 1024);
      http::read(*socket, buffer, parser, ec);
      if (ec) break;
      auto& req = parser.get();
      HttpRequest request;
      request.method = std::string(req.method_string());
      request.target = std::string(req.target());
      // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
      request.path = PercentDecode(request.target.substr(0, request.target.find('?')));
      for (auto& field : req) {
        std::string name(field.name_string());
        for (auto& c : name) c = char(std::tolower(uint8_t(c)));
        // When a header is repeated, the last value replaces the earlier ones.
        request.headers[name] = std::string(field.value());
      }
      request.body = req.body();
      HttpResponse response = handler(request);
      if (response.resetConnection) {
        // Under the lock: Stop reads the handles of live sockets.
        std::lock_guard lock(mutex);
        // A linger time of zero makes close drop the connection with a reset instead of the normal
        // shutdown, so the client sees a network error.
        socket->set_option(asio::socket_base::linger(true, 0), ec);
        socket->close(ec);
        return;
      }
      http::response<http::string_body> res{http::status(response.status), req.version()};
      for (auto& [name, value] : response.headers) res.set(name, value);
      bool keepAlive = req.keep_alive() && response.truncateBodyAt < 0;
      res.keep_alive(keepAlive);
      if (response.truncateBodyAt >= 0) {
        // Declare the whole length, then send less and close: a body cut short in transit.
        res.content_length(response.body.size());
        // The declared length is already set and must not be recomputed from the shortened body.
        // With a body of 10 bytes and a cut at 4, the header says 10 and 4 are sent; a cut beyond
        // the end sends the whole body.
        res.body() = response.body.substr(0, size_t(response.truncateBodyAt));
        http::response_serializer<http::string_body> serializer(res);
        http::write_header(*socket, serializer, ec);
        asio::write(*socket, asio::buffer(res.body()), ec);
        socket->shutdown(tcp::socket::shutdown_both, ec);
        return;
      }
      res.body() = std::move(response.body);
      res.prepare_payload();
      // The payload is prepared with the body in place, so HEAD declares the same length as GET,
      // but only the header is written.
      if (request.method == "HEAD") {
        http::response_serializer<http::string_body> serializer(res);
        http::write_header(*socket, serializer, ec);
      } else {
        http::write(*socket, res, ec);
      }
      if (ec || !keepAlive) break;
    }
    socket->shutdown(tcp::socket::shutdown_both, ec);
  }

  void AcceptLoop() {
    while (!stopping) {
      auto socket = std::make_shared<tcp::socket>(io);
      beast::error_code ec;
      acceptor.accept(*socket, ec);
      // The connection made by Stop ends up here and is dropped without a session.
      if (ec || stopping) break;
      // Socket and thread are added under one lock, so Stop finds both or neither.
      std::lock_guard lock(mutex);
      sockets.push_back(socket);
      sessions.emplace_back([this, socket] { Serve(socket); });
    }
  }
};

HttpServer::HttpServer(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Start(const std::string& bindAddress, int port, std::string* error) {
  beast::error_code ec;
  // A malformed address sets ec here, and all the steps below are then skipped.
  tcp::endpoint endpoint(asio::ip::make_address(bindAddress, ec), uint16_t(port));
  if (!ec) impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = ec.message();
    return 0;
  }
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
  return port_;
}

void HttpServer::Stop() {
  // The exchange lets one caller through, so the destructor may follow an explicit Stop. The flag
  // is not cleared again, so a stopped server cannot be restarted.
  if (!impl_ || impl_->stopping.exchange(true)) return;
  beast::error_code ec;
  // Unblock accept() by connecting to ourselves, then close every live connection.
  if (port_) {
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(impl_->acceptor.local_endpoint().address(), uint16_t(port_)), ec);
  }
  // After this join no session can be added, so the lists read below are complete.
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  impl_->acceptor.close(ec);
  std::list<std::thread> sessions;
  {
    std::lock_guard lock(impl_->mutex);
    // A plain shutdown(2) wakes the session's blocking read without touching the socket object,
    // which its own thread still owns.
    for (auto& s : impl_->sockets)
      if (s->is_open()) ::shutdown(s->native_handle(), SHUT_RDWR);
    // The threads are moved out and joined after the lock is released. A session resetting its
    // connection takes the same mutex, and joining while holding it would deadlock.
    sessions.swap(impl_->sessions);
  }
  for (auto& t : sessions) t.join();
}

}  // namespace sprout::serve
