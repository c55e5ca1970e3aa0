#pragma once

#include <chrono>
#include <cstdint>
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

struct HttpTransfer;
class TransferLane;
class WebBody;

// Limits on time that every web request gets: how long connecting may take, how
// long a request may go without a byte in either direction before it fails as
// stalled, and the slowest it may move: under lowSpeedBytes a second on average
// over lowSpeedWindow it fails as too slow (0 bytes: never), so a trickle
// cannot hold it for ever.
struct WebTimeouts {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds stall{30000};
  uint64_t lowSpeedBytes = 1024;
  std::chrono::seconds lowSpeedWindow{30};
};

// One HTTP request (or a read of packaged content given as a plain path or a file:// URL). HTTP
// runs on the network thread; what it learns reaches the request on the main thread between
// frames (or in WebRequests::Step). Configure, Send() once, then poll IsDone(). Main thread only.
// A request dropped while in flight is aborted.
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
  // The body goes to a temporary file beside path as it arrives, never whole in memory, and
  // replaces path only once it is whole (and matches the expected MD5).
  void SetDownloadFile(const std::string& path);
  // The body continues the partial file at path: the request asks for the bytes after its
  // length, and a server that sends the whole file instead starts it again. What arrived stays
  // in the file when the request fails, for the next resume. A new file is created when none is
  // there (and removed again if nothing arrives).
  void SetResumeFile(const std::string& path);
  // With a download file: the verified body waits in its temporary file, and only
  // ReplaceDownloadFile moves it over the file, so the caller decides when each file changes.
  void DeferReplace();
  // After success with DeferReplace; false (with error) when the move fails. Once only.
  bool ReplaceDownloadFile(std::string& error);
  // Requests of one lane run at most its limit at a time; the rest wait on the network side and
  // start the moment a place frees up. No effect on packaged files.
  void SetLane(std::shared_ptr<TransferLane> lane);
  // The request fails (DataProcessingError) as soon as the body is, or is declared to be, longer
  // than this; with a resume file, the limit is on the whole file. 0: no limit.
  void SetMaxBodyBytes(uint64_t bytes);
  // The whole request, however steadily it moves, must be done within this; 0:
  // no deadline.
  void SetDeadline(std::chrono::milliseconds deadline);
  // 32 hexadecimal digits, any case; a body with another MD5 fails as a DataProcessingError and
  // replaces nothing. Whether the text was taken.
  bool SetExpectedMd5(const std::string& hex);
  // The same for SHA-256, 64 hexadecimal digits. Without an expected MD5 too, the body's MD5 is
  // then not computed.
  bool SetExpectedSha256(const std::string& hex);

  void Send();
  bool IsDone() const { return sent_ && result_ != WebRequestResult::InProgress; }
  WebRequestResult Result() const { return result_; }
  // Empty on success; otherwise what went wrong ("HTTP/1.1 404 Not Found", "Couldn't connect ...").
  const std::string& Error() const { return error_; }

  // The final response's status and headers (in arrival order; lookup ignores case), once done.
  long ResponseCode() const { return responseCode_; }
  const Headers& ResponseHeaders() const { return responseHeaders_; }
  std::optional<std::string> ResponseHeader(std::string_view name) const;
  // The body once done (empty when it went to a file).
  const std::string& Data() const { return data_; }
  // Moves the body out, leaving Data() empty.
  std::string TakeData() { return std::move(data_); }
  // Lower-case hexadecimal MD5 of the body (of the whole file when resumed), once done; empty
  // for a body kept in memory without an expected MD5, and when only a SHA-256 was expected.
  const std::string& BodyMd5() const { return bodyMd5_; }
  // Body bytes received so far, and the length the response declared (0 while unknown).
  uint64_t DownloadedBytes() const { return downloadedBytes_; }
  uint64_t DeclaredLength() const { return expectedLength_; }
  // How much of a resume file this response continues; 0 when the server sends the whole file.
  uint64_t ResumedFrom() const { return resumedFrom_; }
  // 0..1: bytes received over the declared length; 0 while the length is unknown, 1 once done.
  float DownloadProgress() const;

  // Aborts a request in flight (it ends as a ConnectionError "Request aborted") and frees its
  // connection and buffers.
  void Dispose();

  const std::string& Url() const { return url_; }
  const std::string& Method() const { return method_; }
  const Headers& RequestHeaders() const { return requestHeaders_; }
  // Null when the request has no body.
  const std::string* UploadBody() const { return uploadBody_.get(); }

 private:
  friend class WebRequests;

  bool Configurable(const char* what) const;
  bool SetExpectedDigest(const char* what, size_t digits, const std::string& hex, std::string& expected);
  void Finish(WebRequestResult result, std::string error);
  void ReadLocalFile();
  void TakeOutcome(HttpTransfer& transfer);
  void StopTransfer();

  std::string url_;
  std::string method_;
  Headers requestHeaders_;
  std::shared_ptr<const std::string> uploadBody_;
  std::string bodyFile_;
  bool resume_ = false;
  uint64_t maxBodyBytes_ = 0;
  std::chrono::milliseconds deadline_{0};
  std::string expectedMd5_;
  std::shared_ptr<TransferLane> lane_;
  bool deferReplace_ = false;
  std::string verifiedTemp_;  // with DeferReplace, once done: the body waiting to replace bodyFile_
  std::string expectedSha256_;

  bool sent_ = false;
  WebRequestResult result_ = WebRequestResult::InProgress;
  std::string error_;
  long responseCode_ = 0;
  Headers responseHeaders_;
  std::string data_;
  std::string bodyMd5_;
  uint64_t downloadedBytes_ = 0;
  uint64_t expectedLength_ = 0;
  uint64_t resumedFrom_ = 0;
  std::unique_ptr<WebBody> localBody_;
  std::shared_ptr<HttpTransfer> transfer_;
};

// `co_await WaitWebRequest(request)` in a routine: resumes in the first routine phase after the
// request is done.
inline WaitUntil WaitWebRequest(std::shared_ptr<WebRequest> request) {
  return WaitUntil{[request = std::move(request)] { return request->IsDone(); }};
}

// The driver of every request in flight.
class WebRequests {
 public:
  // Reads pending packaged files and hands the network thread's news to their requests, without
  // blocking. Send() hooks it into the frame loop's input phase, and news also comes through the
  // main-thread queue; a tool or a test without a loop may call it directly.
  static void Step();
  // Blocks until the network thread has news or the time is up (then Step hands it over).
  static void Wait(std::chrono::milliseconds timeout);
  static size_t InFlight();

  // For requests sent from now on.
  static void SetTimeouts(WebTimeouts timeouts);
  static WebTimeouts Timeouts();

 private:
  friend class WebRequest;
  static void Start(WebRequest* request);
  static void Forget(WebRequest* request);
  static void Deliver();
};

}  // namespace sprout::engine
