#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net/HttpProxy.h"

namespace sprout {

struct HttpClientResponse {
  long status = 0;
  std::string body;
};

// The HTTP client library's one-shot requests (libcurl) on a worker thread of their own. Each
// outcome is delivered on the main thread through the main-thread queue; any number of requests
// may be in flight. The global proxy (HttpProxy) applies. No time-out is set.
class HttpClient {
 public:
  // The response (any status), or none and the error text when no response came.
  using Done = std::function<void(std::optional<HttpClientResponse> response, std::string error)>;

  static HttpClient& Instance();

  // `url` must be an absolute http or https URL: anything else throws std::invalid_argument
  // before any request is made. A POST carries `body` as it is, with the library's default headers.
  void Send(const std::string& method, const std::string& url, std::string body, Done done);

 private:
  struct Pending {
    std::string method, url, body;
    std::optional<HttpProxy> proxy;
    Done done;
  };

  HttpClient();
  ~HttpClient();
  void Run();

  std::mutex mutex_;
  std::deque<Pending> incoming_;
  bool stopping_ = false;
  void* multi_ = nullptr;  // CURLM*, touched by the worker only after construction
  std::thread worker_;
};

}  // namespace sprout
