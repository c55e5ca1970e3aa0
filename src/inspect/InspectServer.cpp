/*
 * Serves the inspect page over HTTP on the loopback address and keeps a WebSocket open to each
 * page. One I/O thread accepts connections, and an HTTP connection answers requests until an
 * authorised upgrade hands its raw socket to a new session. Incoming messages and session changes
 * reach the owner's handlers on that thread, while outgoing text from other threads is posted to
 * it. The implementation object is shared by pending handlers, and one mutex guards the session
 * table and the stop flag.
 */
#include "inspect/InspectServer.h"

#include <utility> // Boost 1.74 asio needs std::exchange declared first under C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "inspect/PageFiles.h"

namespace sprout::inspect {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr const char *kCookieName = "sprout_inspect";
// A page this far behind (a stalled tab) is dropped instead of holding
// snapshots in memory.
constexpr size_t kMaxQueuedBytes = size_t(32) << 20;
constexpr size_t kMaxRequestBytes = 64 * 1024;
// A longer message fails the read, which ends that page's session.
constexpr size_t kMaxMessageBytes = 1 << 20;

// The value of `name` in a "a=1&b=2" query or a "a=1; b=2" cookie header, or
// "".
std::string FindValue(std::string_view text, std::string_view name,
                      char separator) {
  // With "a=1; b=2", name "b" and ';', the second part is " b=2"; dropping the leading space lets
  // it match and "2" is returned. The first match wins, and the value is returned as it stands,
  // without percent-decoding.
  while (!text.empty()) {
    size_t end = text.find(separator);
    std::string_view part = text.substr(0, end);
    while (!part.empty() && part.front() == ' ')
      part.remove_prefix(1);
    // Requiring '=' right after the name keeps "tokens=x" from matching "token".
    if (part.size() > name.size() && part.substr(0, name.size()) == name &&
        part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return "";
}

// Equal texts, in a time that does not tell how much of a guess was right.
bool SameToken(const std::string &given, const std::string &token) {
  if (given.size() != token.size())
    return false;
  // Every byte pair is folded in with no early exit; a single differing bit anywhere leaves diff
  // nonzero.
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

} // namespace

struct InspectServer::Impl : std::enable_shared_from_this<InspectServer::Impl> {
  class Socket;

  std::string token;
  MessageHandler onMessage;
  SessionHandler onSession;
  // Owned apart so Stop can destroy them, and with them the handlers that hold
  // this object.
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  // Built on *io, so it has to be destroyed before it; Stop resets the two in that order.
  std::unique_ptr<tcp::acceptor> acceptor =
      std::make_unique<tcp::acceptor>(*io);
  std::thread thread;
  std::mutex mutex; // sessions and stopped
  std::map<int, std::shared_ptr<Socket>> sessions;
  // Also guarded by the mutex. Ids only count up, so a late Send for a closed page can't reach a
  // newer one.
  int nextSession = 1;
  bool stopped = false;

  void Accept();
  void Serve(tcp::socket socket);
  void Opened(int id, std::shared_ptr<Socket> socket);
  void Closed(int id);
  void Deliver(int id, std::string text);
  // Runs `work` on the I/O thread unless stopped.
  template <typename F> void Post(F &&work) {
    // Held across the post: Stop sets the flag under the same mutex, so io can't be destroyed in
    // between. asio::post doesn't run the work inside the call, so the work may take the mutex
    // itself.
    std::lock_guard lock(mutex);
    if (!stopped)
      asio::post(*io, std::forward<F>(work));
  }
};

// One page's WebSocket. Its writes go out one at a time from a queue, on the
// I/O thread.
class InspectServer::Impl::Socket
    : public std::enable_shared_from_this<Socket> {
public:
  Socket(std::shared_ptr<Impl> server, int id, tcp::socket socket)
      : server_(std::move(server)), id_(id), ws_(std::move(socket)) {}

  void Accept(http::request<http::string_body> request) {
    ws_.set_option(
        websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxMessageBytes);
    // The request was already read by the HTTP connection, so the handshake answers it instead of
    // reading another. Opened comes before the first Read, so the owner hears of a session before
    // its messages.
    ws_.async_accept(request,
                     [self = shared_from_this()](beast::error_code ec) {
                       if (ec)
                         return;
                       self->server_->Opened(self->id_, self);
                       self->Read();
                     });
  }

  // On the I/O thread.
  void Queue(std::string text) {
    if (closed_)
      return;
    // Counted before the check, so the text that crosses the limit is not queued and the page is
    // dropped.
    queuedBytes_ += text.size();
    if (queuedBytes_ > kMaxQueuedBytes)
      return Close();
    queue_.push_back(std::move(text));
    // The text being written stays at the front until its write ends. A size of 1 therefore means
    // no write is running; with 2 or more, the running write's handler starts the next.
    if (queue_.size() == 1)
      Write();
  }

  void Close() {
    if (closed_)
      return;
    // The session stays in the table here. Closing the socket makes the pending read fail, and
    // that handler reports the end through Closed.
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both,
                                                   ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

private:
  void Read() {
    ws_.async_read(
        buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
          if (ec) {
            self->closed_ = true;
            self->server_->Closed(self->id_);
            return;
          }
          std::string text = beast::buffers_to_string(self->buffer_.cdata());
          // Reads append to the buffer, so without this the next message would start with the old
          // one.
          self->buffer_.consume(self->buffer_.size());
          self->server_->Deliver(self->id_, std::move(text));
          self->Read();
        });
  }

  void Write() {
    ws_.text(true);
    // The write refers to the queued string without copying it. Adding to the back of a deque
    // doesn't move its elements, so the bytes stay valid until the handler pops them.
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      self->queuedBytes_ -= self->queue_.front().size();
                      self->queue_.pop_front();
                      if (ec)
                        return self->Close();
                      if (!self->queue_.empty())
                        self->Write();
                    });
  }

  // The server's table holds the socket and the socket holds the server; the cycle ends when
  // Closed or Stop takes the socket out of the table.
  std::shared_ptr<Impl> server_;
  int id_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  size_t queuedBytes_ = 0;
  bool closed_ = false;
};

namespace {

// One HTTP connection until it ends or becomes a page's WebSocket.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
  using Upgrade =
      std::function<void(tcp::socket, http::request<http::string_body>)>;

  HttpConnection(tcp::socket socket, std::string token, Upgrade upgrade)
      : stream_(std::move(socket)), token_(std::move(token)),
        upgrade_(std::move(upgrade)) {}

  void Read() {
    // A parser handles one message, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kMaxRequestBytes);
    parser_->header_limit(16 * 1024);
    // Also ends a kept-alive connection that sits idle. On an error the handler returns without
    // starting more work, which releases the last reference and closes the socket.
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec)
                         return;
                       self->Handle(self->parser_->release());
                     });
  }

private:
  void Handle(http::request<http::string_body> request) {
    std::string_view target(request.target().data(), request.target().size());
    size_t question = target.find('?');
    std::string path(target.substr(0, question));
    std::string query(
        question == std::string_view::npos ? "" : target.substr(question + 1));
    std::string cookie(request[http::field::cookie]);
    bool tokenInQuery = SameToken(FindValue(query, "token", '&'), token_);
    bool allowed =
        tokenInQuery || SameToken(FindValue(cookie, kCookieName, ';'), token_);

    // An upgrade without the token falls through to the 403 below. The HTTP deadline is lifted
    // first because the socket lives on as a WebSocket with its own timeouts.
    if (allowed && path == "/ws" && websocket::is_upgrade(request)) {
      stream_.expires_never();
      upgrade_(stream_.release_socket(), std::move(request));
      return;
    }
    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    response.set(http::field::cache_control, "no-store");
    const PageFile *file = FindPageFile(path);
    // The token is checked before method and path, so a caller without it gets the same 403
    // whether or not the file exists.
    if (!allowed) {
      Answer(response, http::status::forbidden, "text/plain",
             "403: this page needs the token from the client's start line\n");
    } else if (request.method() != http::verb::get &&
               request.method() != http::verb::head) {
      Answer(response, http::status::method_not_allowed, "text/plain",
             "405: only GET\n");
    } else if (!file) {
      Answer(response, http::status::not_found, "text/plain",
             "404: not one of the page's files\n");
    } else {
      Answer(response, http::status::ok, file->contentType, file->body);
      // The page's scripts and its socket come back without the query: the
      // cookie carries it.
      if (tokenInQuery)
        response.set(http::field::set_cookie,
                     std::string(kCookieName) + "=" + token_ +
                         "; Path=/; HttpOnly; SameSite=Strict");
      // Cleared after Answer has set Content-Length, so HEAD still reports the size that GET would
      // send.
      if (request.method() == http::verb::head)
        response.body().clear();
    }
    // The asynchronous write refers to the response, so the handler's copy of the pointer keeps it
    // alive until the write ends.
    auto shared = std::make_shared<http::response<http::string_body>>(
        std::move(response));
    http::async_write(
        stream_, *shared,
        [self = shared_from_this(), shared](beast::error_code ec, size_t) {
          if (ec || !shared->keep_alive()) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send,
                                            ignored);
            return;
          }
          // The next request is read only after this answer is out, which keeps answers in request
          // order.
          self->Read();
        });
  }

  static void Answer(http::response<http::string_body> &response,
                     http::status status, std::string_view type,
                     std::string_view body) {
    response.result(status);
    response.set(http::field::content_type, std::string(type));
    response.body() = std::string(body);
    // Must follow the body assignment, since Content-Length is computed from it.
    response.prepare_payload();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string token_;
  Upgrade upgrade_;
};

} // namespace

void InspectServer::Impl::Accept() {
  acceptor->async_accept(
      [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec)
          return; // closed by Stop
        self->Serve(std::move(socket));
        self->Accept();
      });
}

void InspectServer::Impl::Serve(tcp::socket socket) {
  // Weak, so an idle HTTP connection doesn't keep the server object alive.
  std::weak_ptr<Impl> weak = shared_from_this();
  auto upgrade = [weak](tcp::socket raw,
                        http::request<http::string_body> request) {
    auto self = weak.lock();
    if (!self)
      return;
    int id;
    {
      std::lock_guard lock(self->mutex);
      id = self->nextSession++;
    }
    // The handshake's handler holds the new socket until Opened stores it. If the handshake fails,
    // the id is simply skipped and the owner is told nothing.
    std::make_shared<Socket>(self, id, std::move(raw))
        ->Accept(std::move(request));
  };
  std::make_shared<HttpConnection>(std::move(socket), token, std::move(upgrade))
      ->Read();
}

void InspectServer::Impl::Opened(int id, std::shared_ptr<Socket> socket) {
  {
    std::lock_guard lock(mutex);
    // Stop may have run during the handshake; storing the socket now would leave it in a table
    // that Stop has already emptied or is about to.
    if (stopped)
      return socket->Close();
    sessions[id] = std::move(socket);
  }
  // Called without the lock, because the handler may call Send or Broadcast, which take this
  // non-recursive mutex.
  onSession(id, true);
}

void InspectServer::Impl::Closed(int id) {
  {
    std::lock_guard lock(mutex);
    // Reports only sessions that were opened and not yet removed, so each opening gets at most one
    // closing. After Stop there is no report.
    if (!sessions.erase(id) || stopped)
      return;
  }
  onSession(id, false);
}

void InspectServer::Impl::Deliver(int id, std::string text) {
  {
    std::lock_guard lock(mutex);
    if (stopped)
      return;
  }
  onMessage(id, std::move(text));
}

InspectServer::InspectServer(std::string token, MessageHandler onMessage,
                             SessionHandler onSession)
    : impl_(std::make_shared<Impl>()) {
  // Set before Start creates the thread, which is why the I/O thread reads them without the lock.
  impl_->token = std::move(token);
  impl_->onMessage = std::move(onMessage);
  impl_->onSession = std::move(onSession);
}

InspectServer::~InspectServer() { Stop(); }

// Returns the bound port, or 0 with the reason in `error`. Port 0 lets the system pick a free one,
// so use the returned value.
int InspectServer::Start(int port, std::string *error) {
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                         static_cast<unsigned short>(port));
  impl_->acceptor->open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec keeps the first failure.
  if (!ec)
    impl_->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec)
    impl_->acceptor->bind(endpoint, ec);
  if (!ec)
    impl_->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error)
      *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
               ec.message();
    return 0;
  }
  int bound = impl_->acceptor->local_endpoint().port();
  // Queued before the thread starts: run() returns at once when it has no work.
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_] { impl->io->run(); });
  return bound;
}

// Must not be called from the message or session handlers: they run on the I/O thread, and the
// join would wait for itself. A second call returns early.
void InspectServer::Stop() {
  std::unique_lock lock(impl_->mutex);
  if (impl_->stopped)
    return;
  impl_->stopped = true;
  // The acceptor and sockets belong to the I/O thread, so they are closed there. If Start never
  // succeeded, no thread runs this and it is destroyed with io below.
  asio::post(*impl_->io, [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor->close(ignored);
    std::map<int, std::shared_ptr<Impl::Socket>> open;
    {
      std::lock_guard lock(impl->mutex);
      open.swap(impl->sessions);
    }
    for (auto &[id, socket] : open)
      socket->Close();
    // Ends run() even though reads and writes are still pending.
    impl->io->stop();
  });
  // Released before the join, since the posted work and other handlers need the mutex to finish.
  lock.unlock();
  if (impl_->thread.joinable())
    impl_->thread.join();
  impl_->acceptor.reset();
  // Destroys the handlers left in the queue and the references to sockets and server they hold.
  impl_->io.reset();
}

void InspectServer::Send(int session, std::string text) {
  impl_->Post([impl = impl_, session, text = std::move(text)]() mutable {
    // The shared pointer is copied out under the lock, so the socket outlives its removal from the
    // table. An unknown or closed session drops the text.
    std::shared_ptr<Impl::Socket> socket;
    {
      std::lock_guard lock(impl->mutex);
      auto it = impl->sessions.find(session);
      if (it != impl->sessions.end())
        socket = it->second;
    }
    if (socket)
      socket->Queue(std::move(text));
  });
}

void InspectServer::Broadcast(std::string text) {
  impl_->Post([impl = impl_, text = std::move(text)] {
    std::vector<std::shared_ptr<Impl::Socket>> open;
    {
      std::lock_guard lock(impl->mutex);
      for (auto &[id, socket] : impl->sessions)
        open.push_back(socket);
    }
    // Each page queues its own copy, so a slow one is counted and dropped without affecting the
    // others.
    for (auto &socket : open)
      socket->Queue(text);
  });
}

} // namespace sprout::inspect
