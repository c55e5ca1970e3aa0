#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/WebBody.h"
#include "engine/WorkerThreads.h"

namespace sprout::engine {

enum class WebRequestResult;
class TransferLane;
class WebRequest;

// One HTTP exchange as the network thread runs it. The main thread fills the request side before
// Start and reads the outcome after the completion event; in between only the network thread
// touches it, except for the fields guarded by the transfers' lock.
struct HttpTransfer : std::enable_shared_from_this<HttpTransfer> {
  using Headers = std::vector<std::pair<std::string, std::string>>;

  explicit HttpTransfer(WebBody::Target target) : body(std::move(target)) {}

  // Request side.
  std::string url;
  std::string method;
  Headers requestHeaders;
  std::shared_ptr<const std::string> upload;
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds stallTimeout{0};
  std::shared_ptr<TransferLane> lane;
  uint64_t lowSpeedBytes = 0;
  std::chrono::seconds lowSpeedWindow{0};
  std::chrono::milliseconds deadline{0};
  WebBody body;

  // Outcome, valid once the completion event is taken.
  WebRequestResult result{};
  std::string error;
  long status = 0;
  Headers responseHeaders;
  std::string data;

  // Main thread only: the request to tell, cleared when it goes away.
  WebRequest* owner = nullptr;

  // Network thread only.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  std::string statusLine;
  std::chrono::steady_clock::time_point lastActivity;
  std::chrono::steady_clock::time_point started;
  curl_off_t uploaded = 0;
  std::string bodyError;
  uint64_t declaredLength = 0;
  // The body arrived whole and waits for a committer to hash and move it.
  bool commitPending = false;

  // Guarded by the transfers' lock.
  enum class State { Queued, Running, Finished } state = State::Queued;
  bool progressQueued = false;
  bool cancelled = false;
  uint64_t received = 0;
  uint64_t declared = 0;
  uint64_t resumedFrom = 0;
};

// What the network thread has to tell the main thread about one transfer.
struct HttpEvent {
  std::shared_ptr<HttpTransfer> transfer;
  bool done = false;
  // The progress when the event was taken.
  uint64_t received = 0;
  uint64_t declared = 0;
  uint64_t resumedFrom = 0;
};

// The HTTP side of web requests: one libcurl multi handle driven without pause on a network
// thread of its own, which sleeps on the sockets and is woken when a transfer starts or is
// cancelled. Connections to a host stay open and are reused; easy handles are pooled. A body that
// replaces a file is hashed and moved by a few committer threads, so the network thread only
// receives and writes.
class HttpTransfers {
 public:
  static HttpTransfers& Instance();

  void Start(std::shared_ptr<HttpTransfer> transfer);
  // On return the network thread has let go of the transfer; no completion follows.
  void Cancel(const std::shared_ptr<HttpTransfer>& transfer);

  // Progress and completions since the last call, in the order they happened.
  std::vector<HttpEvent> TakeEvents();
  // Blocks until an event is waiting or the time is up; whether one is.
  bool WaitForEvents(std::chrono::milliseconds timeout);
  // Run on the network thread whenever events appear where there were none.
  void SetEventsNotice(void (*notice)()) { notice_ = notice; }

 private:
  HttpTransfers();
  void Run();
  void Stop();

  // Begins the transfer, or queues it behind its lane's running ones.
  void Admit(const std::shared_ptr<HttpTransfer>& transfer);
  void StartWaiting(TransferLane& lane);
  void Begin(const std::shared_ptr<HttpTransfer>& transfer);
  void Configure(HttpTransfer& transfer);
  void Complete(HttpTransfer& transfer, CURLcode code);
  void CommitBody(HttpTransfer& transfer);
  void CommitOnPool(const std::shared_ptr<HttpTransfer>& transfer);
  void Finish(const std::shared_ptr<HttpTransfer>& transfer);
  void CheckStalls();
  // Frees the connection (and a place in the lane); finished: nothing more will touch the transfer.
  void Release(const std::shared_ptr<HttpTransfer>& transfer, bool finished = true);
  void MarkFinished(HttpTransfer& transfer);
  void Publish(HttpTransfer& transfer, bool done);
  int PollTimeoutMs();

  static bool BeginBody(HttpTransfer& transfer);

  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::unique_ptr<WorkerThreads> committers_;
  void (*notice_)() = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::shared_ptr<HttpTransfer>> starting_;
  std::vector<std::shared_ptr<HttpTransfer>> cancelling_;
  std::vector<HttpEvent> events_;

  // Network thread only.
  std::unordered_map<HttpTransfer*, std::shared_ptr<HttpTransfer>> active_;
  std::vector<CURL*> idleHandles_;
  bool begunSincePoll_ = false;
};

}  // namespace sprout::engine
