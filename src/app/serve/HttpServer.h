#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sprout::serve {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // decoded path without the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Faults for tests: send only this many body bytes after declaring the whole length, or drop the
  // connection without any answer.
  long truncateBodyAt = -1;
  bool resetConnection = false;
};

// A small HTTP/1.1 server on loopback: one accept thread, one thread per connection, keep-alive.
// Handlers run on the connection threads and must be thread-safe.
class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving; port 0 picks a free port. Returns the bound port, or 0 on failure
  // (with the reason in *error).
  int Start(const std::string& bindAddress, int port, std::string* error = nullptr);
  void Stop();
  int Port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace sprout::serve
