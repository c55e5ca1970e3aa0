/*
 * Answers HTTP requests from tests over real loopback sockets, with replies made by a handler. One
 * thread polls a wake pipe, the listening socket and the open connections, collects bytes per
 * connection and serves each request once it is complete. Requests are recorded under a mutex, so
 * another thread can copy the list while the server runs. The handler runs on the server thread,
 * so a slow one holds up the other connections too. The same bind helper also provides a port that
 * never answers and a port where nobody listens.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace sprout::engine::testing {

namespace {

int ListenOnLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the kernel for a free one; getsockname
  // then reads back which port it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// send may take only part of the bytes, so this loops until they are gone. MSG_NOSIGNAL makes a
// vanished peer show up as a false result instead of a SIGPIPE, which by default ends the process.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t\r");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

}  // namespace

std::vector<std::string> ReceivedRequest::HeaderValues(const std::string& name) const {
  std::vector<std::string> values;
  for (auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
  return values;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ListenOnLoopback(port_);
  if (::pipe(wakePipe_) != 0) throw std::runtime_error("cannot create a pipe");
  // The thread starts last because Serve uses the listener and the pipe straight away.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The value does not matter: Serve leaves its loop as soon as the pipe has something to read.
  char stop = 1;
  (void)::write(wakePipe_[1], &stop, 1);
  // Joining comes before the closes, so the descriptors stay valid for as long as Serve may poll
  // them.
  thread_.join();
  ::close(listener_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<ReceivedRequest> LoopbackHttpServer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void LoopbackHttpServer::Serve() {
  std::map<int, std::string> connections;  // socket -> bytes read but not yet served
  for (;;) {
    // Rebuilt each round because connections come and go. The pipe and the listener hold slots 0
    // and 1, so clients start at 2.
    std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (auto& [fd, buffer] : connections) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd >= 0) {
        // Inserts an empty buffer, which puts the socket into the next round's poll set. It is not
        // in this round's fds, so the loop below does not read it yet.
        connections[fd];
        ++accepted_;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      char chunk[64 * 1024];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      std::string& buffer = connections[fd];
      if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
      // Zero means the peer has closed and a negative value is an error; either way the connection
      // is dropped with any partial request.
      bool open = n > 0;
      // One read may carry several requests or just part of one. ServeOne returns false with open
      // still true when it needs more bytes.
      while (open && ServeOne(fd, buffer, open)) {
      }
      if (!open) {
        ::close(fd);
        connections.erase(fd);
      }
    }
  }
  for (auto& [fd, buffer] : connections) ::close(fd);
}

// Serves the first complete request in buffer, if there is one; open turns false when the
// connection is to be closed.
bool LoopbackHttpServer::ServeOne(int fd, std::string& buffer, bool& open) {
  size_t headerEnd = buffer.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return false;
  ReceivedRequest request;
  size_t lineEnd = buffer.find("\r\n");
  std::string requestLine = buffer.substr(0, lineEnd);
  size_t space1 = requestLine.find(' ');
  size_t space2 = requestLine.find(' ', space1 + 1);
  request.method = requestLine.substr(0, space1);
  request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  size_t contentLength = 0;
  bool close = false;
  // Starts after the request line and stops at the blank line. Without headers lineEnd equals
  // headerEnd, so the loop does not run at all.
  for (size_t at = lineEnd + 2; at < headerEnd;) {
    size_t end = buffer.find("\r\n", at);
    std::string line = buffer.substr(at, end - at);
    size_t colon = line.find(':');
    std::string name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
    if (strcasecmp(name.c_str(), "Content-Length") == 0) contentLength = std::stoul(value);
    if (strcasecmp(name.c_str(), "Connection") == 0 && strcasecmp(value.c_str(), "close") == 0) close = true;
    request.headers.emplace_back(name, value);
    at = end + 2;
  }
  // The buffer is left untouched until the body is complete, and the next call parses it again
  // from the start. With headerEnd at 100 and a Content-Length of 20, 124 bytes are needed.
  if (buffer.size() < headerEnd + 4 + contentLength) return false;
  request.body = buffer.substr(headerEnd + 4, contentLength);
  // Bytes past this request belong to the next one and stay in the buffer.
  buffer.erase(0, headerEnd + 4 + contentLength);
  {
    // The lock ends before the handler runs, so a handler may call Received() without blocking
    // itself.
    std::lock_guard lock(mutex_);
    received_.push_back(request);
  }

  Reply reply = handler_(request);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  for (auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (!reply.closeDelimited) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "\r\n";
  bool sent;
  if (reply.betweenHalves) {
    // Rounds down, so a body of 5 bytes goes out as 2 and then 3. The callback runs even if the
    // first half could not be sent, but the second half is then skipped.
    size_t half = reply.body.size() / 2;
    sent = SendAll(fd, head + reply.body.substr(0, half));
    reply.betweenHalves();
    sent = sent && SendAll(fd, reply.body.substr(half));
  } else {
    sent = SendAll(fd, head + reply.body);
  }
  open = sent && !close && !reply.closeDelimited;
  return open;
}

SilentListener::SilentListener() { fd_ = ListenOnLoopback(port_); }

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

uint16_t ClosedPort() {
  uint16_t port = 0;
  // The bind picks a port that was free; closing the listener leaves it with nobody listening.
  int fd = ListenOnLoopback(port);
  ::close(fd);
  return port;
}

}  // namespace sprout::engine::testing
