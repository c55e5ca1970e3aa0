#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sprout::engine::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
  std::string method;
  std::string target;
  HeaderList headers;
  std::string body;

  // Every value of a header (names compared without case), in arrival order.
  std::vector<std::string> HeaderValues(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string reason = "OK";
  HeaderList headers;
  std::string body;
  // When set, the body is sent in two halves with this run in between (on the server thread).
  std::function<void()> betweenHalves;
  // No Content-Length: the body ends where the server closes the connection.
  bool closeDelimited = false;
};

// A small HTTP/1.1 server on 127.0.0.1 with a free port, serving each request with a handler on
// its own thread and recording what arrived. Keeps connections alive, as a real server does.
class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& target) const;
  std::vector<ReceivedRequest> Received() const;
  int ConnectionsAccepted() const { return accepted_.load(); }

 private:
  void Serve();
  bool ServeOne(int fd, std::string& buffer, bool& open);

  Handler handler_;
  int listener_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

// A port on 127.0.0.1 whose connections are taken (by the kernel's backlog) and never answered.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string Url(const std::string& target) const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace sprout::engine::testing
