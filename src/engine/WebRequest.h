#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Routine.h"

namespace sprout::engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

std::string_view WebRequestResultName(WebRequestResult result);

class HttpTransfers;
struct HttpTransfer;

// One HTTP request (or a read of packaged content given as a plain path or a file:// URL),
// advanced by WebRequests::Step() once per frame on the main thread. Configure, Send() once,
// then poll IsDone(). A request dropped while in flight is aborted.
class WebRequest {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  static std::shared_ptr<WebRequest> Get(const std::string& url);
  // A raw body; the caller names its type with a "Content-Type" header when it matters.
  static std::shared_ptr<WebRequest> Post(const std::string& url, std::string body);
  static std::shared_ptr<WebRequest> Create(const std::string& url, const std::string& method);

  WebRequest(std::string url, std::string method);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Before Send. A header of the same name (any case) is replaced. Names and values that could
  // smuggle another header (line breaks, control characters) are refused.
  bool SetRequestHeader(const std::string& name, const std::string& value);
  void SetUploadBody(std::string body);
  // The body goes to this file instead of memory. It appears there whole, and only on success.
  void SetDownloadFile(const std::string& path);

  void Send();
  bool IsDone() const { return sent_ && result_ != WebRequestResult::InProgress; }
  WebRequestResult Result() const { return result_; }
  // Empty on success; otherwise what went wrong ("HTTP/1.1 404 Not Found", "Couldn't connect ...").
  const std::string& Error() const { return error_; }

  long ResponseCode() const { return responseCode_; }
  // The final response's headers in arrival order; lookup ignores case.
  const Headers& ResponseHeaders() const { return responseHeaders_; }
  std::optional<std::string> ResponseHeader(std::string_view name) const;
  // The body received so far (empty when it goes to a file).
  const std::string& Data() const { return data_; }
  uint64_t DownloadedBytes() const { return downloadedBytes_; }
  // 0..1: bytes received over the declared length; 0 while the length is unknown, 1 once done.
  float DownloadProgress() const;

  // Aborts a request in flight (it ends as a ConnectionError "Request aborted") and frees its
  // connection and buffers.
  void Dispose();

  const std::string& Url() const { return url_; }
  const std::string& Method() const { return method_; }
  const Headers& RequestHeaders() const { return requestHeaders_; }
  const std::optional<std::string>& UploadBody() const { return uploadBody_; }

 private:
  friend class HttpTransfers;
  friend class WebRequests;

  // Download side, fed by the transport.
  void BeginResponse(long code, std::string statusLine);
  void AddResponseHeader(std::string name, std::string value);
  bool AcceptBody(std::string_view bytes);
  void SetExpectedLength(uint64_t length) { expectedLength_ = length; }
  void Finish(WebRequestResult result, std::string error);
  void ReadLocalFile();
  void DiscardDownloadFile();

  std::string url_;
  std::string method_;
  Headers requestHeaders_;
  std::optional<std::string> uploadBody_;
  std::string downloadFile_;
  std::string downloadTemp_;
  std::FILE* downloadStream_ = nullptr;
  std::string downloadError_;

  bool sent_ = false;
  WebRequestResult result_ = WebRequestResult::InProgress;
  std::string error_;
  long responseCode_ = 0;
  std::string statusLine_;
  Headers responseHeaders_;
  std::string data_;
  uint64_t downloadedBytes_ = 0;
  uint64_t expectedLength_ = 0;
  HttpTransfer* transfer_ = nullptr;
};

// `co_await WaitWebRequest(request)` in a routine: resumes in the first routine phase after the
// request is done.
inline WaitUntil WaitWebRequest(std::shared_ptr<WebRequest> request) {
  return WaitUntil{[request = std::move(request)] { return request->IsDone(); }};
}

// The driver of every request in flight.
class WebRequests {
 public:
  // Advances all requests without blocking. Send() hooks it into the frame loop's input phase;
  // a tool or a test without a loop may call it directly.
  static void Step();
  static size_t InFlight();

 private:
  friend class WebRequest;
  static void Start(WebRequest* request);
  static void Forget(WebRequest* request);
};

}  // namespace sprout::engine
