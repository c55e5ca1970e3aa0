#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/HttpRequestOptions.h"

namespace sprout::engine {

// A blocking HTTP request whose body the calling thread pulls in chunks of its own size, so a
// reader can throttle itself or stop between two reads. The transfer runs on the calling thread
// inside Open and Read; libcurl is paused while the reader is behind, so memory stays bounded.
// Abort is the one member another thread may call.
class HttpStream {
 public:
  HttpStream(std::string url, HttpRequestOptions options);
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // Sends the request and waits for the answer's status and headers. False on failure (Error()).
  bool Open();
  long Status() const { return status_; }
  // The declared body length, -1 when the answer declares none.
  int64_t ContentLength() const { return contentLength_; }
  // Waits for up to `size` body bytes and copies them; 0 at the end of the body, -1 on failure.
  int64_t Read(char* buffer, size_t size);
  // Makes a waiting Open or Read return failure at once, and every later one too. Any thread.
  void Abort();
  bool Aborted() const { return aborted_.load(); }
  const std::string& Error() const { return error_; }
  // The final response's headers in arrival order, once Open has returned.
  const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const { return responseHeaders_; }

  // The reader stays this far behind at most before libcurl is paused.
  static constexpr size_t kBufferLimit = 256 * 1024;

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  // Runs the transfer until `ready` holds or it ends; false when it failed.
  template <typename Ready>
  bool Pump(Ready ready);
  size_t Buffered() const { return buffer_.size() - readPos_; }
  bool Fail(std::string error);
  // Adds one wait for the server to the low-speed window; false when the window ran too slow.
  bool WithinLowSpeed(std::chrono::steady_clock::duration waited);
  void KeepHeaderLine(std::string_view line);

  std::string url_;
  HttpRequestOptions options_;
  void* easy_ = nullptr;   // CURL*
  void* multi_ = nullptr;  // CURLM*, this stream's own
  void* headers_ = nullptr;  // curl_slist*
  std::atomic<bool> aborted_{false};
  bool headersDone_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool paused_ = false;
  long status_ = 0;
  int64_t contentLength_ = -1;
  uint64_t received_ = 0;  // body bytes so far
  std::chrono::steady_clock::duration windowWaited_{};
  uint64_t windowStartBytes_ = 0;
  std::string buffer_;
  size_t readPos_ = 0;
  std::string error_;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
};

// The whole answer of one blocking request.
struct HttpFetchResult {
  bool ok = false;  // an answer came and its body arrived whole
  long status = 0;
  std::string body;
  std::string error;
  std::vector<std::pair<std::string, std::string>> headers;  // the final response's
};

// One blocking request read to its end on the calling thread.
HttpFetchResult HttpFetch(const std::string& url, const HttpRequestOptions& options);

}  // namespace sprout::engine
