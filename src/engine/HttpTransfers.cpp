/*
 * Runs HTTP transfers through one libcurl multi handle on a network thread, while other threads
 * reach it through lists guarded by mutex_. Start and Cancel queue work and wake the loop in Run,
 * which admits each transfer through its lane, drives libcurl and collects the finished ones. The
 * libcurl callbacks feed the body and refresh lastActivity, which the stall check and the poll
 * timeout read. Publish turns progress and completion into events for TakeEvents. A body that
 * replaces a file gives up its connection first and is then committed on the worker pool. A
 * completion is published before the state becomes Finished, because Finished releases a waiting
 * Cancel.
 */
#include "engine/HttpTransfers.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "engine/HttpHeaderLine.h"
#include "engine/TransferLane.h"
#include "engine/WebRequest.h"

namespace sprout::engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxIdleHandles = 32;
constexpr long kMaxRedirects = 32;
// Larger reads than libcurl's 16 KiB: a large body then costs a few thousand callbacks, not tens.
constexpr long kReceiveBuffer = 256 * 1024;
// Even with nothing to do the thread looks up now and then; a wakeup brings it at once.
constexpr long kIdlePollMs = 1000;
// Hashing and moving finished files is half the network thread's work at eight connections.
constexpr size_t kMaxCommitThreads = 4;

// hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that into
// one thread. Six cores give 3; sixteen give 8, which is cut to 4.
size_t CommitThreads() {
  return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, kMaxCommitThreads);
}

// Header names match without regard to case, so a caller's "content-type" counts as
// "Content-Type". Sizes are compared first because strncasecmp alone would accept a longer key
// with the same start.
bool HasHeader(const HttpTransfer::Headers& headers, std::string_view name) {
  for (auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
  return false;
}

std::string Seconds(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

}  // namespace

HttpTransfers& HttpTransfers::Instance() {
  // Never destroyed: requests held in statics may still cancel during exit.
  static HttpTransfers* transfers = new HttpTransfers;
  return *transfers;
}

HttpTransfers::HttpTransfers() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  // The pool must exist before the thread starts, since Run and Configure dereference committers_.
  committers_ = std::make_unique<WorkerThreads>(CommitThreads());
  thread_ = std::thread([this] { Run(); });
  // Whatever the thread would hand over must not outlive what it hands it to.
  std::atexit([] { Instance().Stop(); });
}

void HttpTransfers::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  committers_.reset();
}

void HttpTransfers::Start(std::shared_ptr<HttpTransfer> transfer) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // A wakeup is already on its way for the ones waiting here.
    wake = starting_.empty();
    starting_.push_back(std::move(transfer));
  }
  // A wakeup sent while the thread is not polling is kept by libcurl, and the next poll returns at
  // once.
  if (wake) curl_multi_wakeup(multi_);
}

void HttpTransfers::Cancel(const std::shared_ptr<HttpTransfer>& transfer) {
  std::unique_lock lock(mutex_);
  // Still in starting_, so the network thread has not taken it yet; removing it under the lock is
  // the whole cancel.
  if (transfer->state == HttpTransfer::State::Queued) {
    std::erase(starting_, transfer);
    transfer->state = HttpTransfer::State::Finished;
    return;
  }
  if (transfer->state == HttpTransfer::State::Finished || stopping_) return;
  // Running also covers transfers that wait in a lane or are being committed. Run handles the
  // first kind through cancelling_, while CommitOnPool reads this flag for the second.
  transfer->cancelled = true;
  cancelling_.push_back(transfer);
  curl_multi_wakeup(multi_);
  changed_.wait(lock, [&] { return transfer->state == HttpTransfer::State::Finished || stopping_; });
}

std::vector<HttpEvent> HttpTransfers::TakeEvents() {
  std::lock_guard lock(mutex_);
  std::vector<HttpEvent> events;
  events.swap(events_);
  // The counts are copied now, not when the event was queued, so a waiting event reports the
  // latest progress. Clearing progressQueued lets the next Publish queue a new one.
  for (HttpEvent& event : events) {
    HttpTransfer& transfer = *event.transfer;
    transfer.progressQueued = false;
    event.received = transfer.received;
    event.declared = transfer.declared;
    event.resumedFrom = transfer.resumedFrom;
  }
  return events;
}

bool HttpTransfers::WaitForEvents(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !events_.empty(); });
}

void HttpTransfers::Run() {
  for (;;) {
    std::vector<std::shared_ptr<HttpTransfer>> starting, cancelling;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      starting.swap(starting_);
      cancelling.swap(cancelling_);
      // Set in the same locked section as the swap, so Cancel finds a transfer either Queued and
      // in starting_, or Running and already taken over here.
      for (auto& transfer : starting) transfer->state = HttpTransfer::State::Running;
    }
    for (auto& transfer : cancelling) {
      // One still waiting has no easy handle and holds no lane place, so there is nothing for
      // Release to free.
      if (transfer->lane && std::erase(transfer->lane->waiting_, transfer) > 0) {
        transfer->body.Discard();
        MarkFinished(*transfer);
        continue;
      }
      if (!active_.contains(transfer.get())) continue;  // it ended (or is committing) meanwhile
      transfer->body.Discard();
      Release(transfer);
    }
    for (auto& transfer : starting) Admit(transfer);

    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      HttpTransfer* raw = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
      auto it = active_.find(raw);
      if (it == active_.end()) continue;
      // Release erases the map entry; this copy keeps the transfer alive through the rest of the
      // iteration.
      std::shared_ptr<HttpTransfer> transfer = it->second;
      // The message is read before Release, because removing the easy handle invalidates it.
      Complete(*transfer, message->data.result);
      if (transfer->commitPending) {
        // The connection goes back to work at once; the file is hashed and moved beside it, once
        // its last pieces are written. Until then its request holds it (its cancel waits for the end).
        Release(transfer, /*finished=*/false);
        transfer->body.WhenWritten(*committers_, [this, weak = std::weak_ptr<HttpTransfer>(transfer)] {
          if (auto held = weak.lock()) CommitOnPool(held);
        });
      } else {
        Finish(transfer);
      }
    }
    // Comes before the poll because ending a stalled transfer can begin a waiting one, which then
    // sets begunSincePoll_ in time.
    CheckStalls();
    // A transfer begun in this pass sends its request at once, without waiting for a timer.
    curl_multi_poll(multi_, nullptr, 0, std::exchange(begunSincePoll_, false) ? 0 : PollTimeoutMs(), nullptr);
  }
}

void HttpTransfers::Admit(const std::shared_ptr<HttpTransfer>& transfer) {
  if (TransferLane* lane = transfer->lane.get()) {
    // With a limit of 2, a third transfer goes to the back of the queue, and StartWaiting serves
    // the front.
    if (lane->running_ >= lane->limit_) {
      lane->waiting_.push_back(transfer);
      return;
    }
    ++lane->running_;
  }
  Begin(transfer);
}

// Begin can fail and reach this method again through Finish and Release. Hence the transfer is off
// the queue and counted before Begin, and both conditions are tested afresh on each turn.
void HttpTransfers::StartWaiting(TransferLane& lane) {
  while (lane.running_ < lane.limit_ && !lane.waiting_.empty()) {
    std::shared_ptr<HttpTransfer> next = std::move(lane.waiting_.front());
    lane.waiting_.pop_front();
    ++lane.running_;
    Begin(next);
  }
}

void HttpTransfers::Begin(const std::shared_ptr<HttpTransfer>& transfer) {
  if (!idleHandles_.empty()) {
    transfer->easy = idleHandles_.back();
    idleHandles_.pop_back();
  } else {
    transfer->easy = curl_easy_init();
  }
  Configure(*transfer);
  // The stall clock starts here, so time spent queued in a lane does not count.
  transfer->lastActivity = Clock::now();
  transfer->started = transfer->lastActivity;
  // Entered before the handle is added, because Release frees the handle, header list and lane
  // place only for transfers found in active_, and the failure path below relies on that.
  active_.emplace(transfer.get(), transfer);
  begunSincePoll_ = true;
  if (CURLMcode code = curl_multi_add_handle(multi_, transfer->easy); code != CURLM_OK) {
    transfer->result = WebRequestResult::ConnectionError;
    transfer->error = curl_multi_strerror(code);
    transfer->body.Discard();
    Finish(transfer);
  }
}

void HttpTransfers::Configure(HttpTransfer& transfer) {
  // The network thread only receives and copies; the committers write.
  transfer.body.WriteOn(*committers_);
  // Several options store bare pointers into the transfer, which stay valid because active_ holds
  // it until Release detaches the handle. Pooled handles were reset there, so options left unset
  // here mean libcurl's defaults.
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
  // Only the web is reachable through a web request; packaged files never go through here.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfers::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfers::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfers::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  if (transfer.connectTimeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.connectTimeout.count()));
  if (transfer.lowSpeedBytes > 0 && transfer.lowSpeedWindow.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(transfer.lowSpeedBytes));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(transfer.lowSpeedWindow.count()));
  }
  if (transfer.deadline.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(transfer.deadline.count()));

  const std::string& method = transfer.method;
  const std::string* body = transfer.upload.get();
  // POSTFIELDS implies POST, so a PUT with a body goes out as a post with its verb replaced, a
  // DELETE without one changes only the verb, and GET needs nothing. HEAD comes first, so an
  // upload given with it is not sent.
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || body) {
    static const char kEmpty[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    // libcurl does not copy these bytes; transfer.upload keeps them alive. The explicit size lets
    // them contain NULs.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body->data() : kEmpty);
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const auto& headers = transfer.requestHeaders;
  for (auto& [name, value] : headers) {
    // "Name;" is how libcurl is told to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
  }
  // libcurl would otherwise wait for a "100 Continue" before larger bodies and label every body
  // as a form; the body is raw and typed only by the caller.
  if (!HasHeader(headers, "Expect")) transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
  if ((method == "POST" || body) && !HasHeader(headers, "Content-Type"))
    transfer.headerList = curl_slist_append(transfer.headerList, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
}

void HttpTransfers::Complete(HttpTransfer& transfer, CURLcode code) {
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
  std::string detail = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
  WebBody& body = transfer.body;
  std::string error;
  // A response without body bytes, such as a 304 or one to HEAD, has not begun its body yet. If
  // beginning fails with a reason in bodyError, the changed code leads to that branch below.
  if (code == CURLE_OK && !body.Begun() && !BeginBody(transfer)) code = CURLE_WRITE_ERROR;

  // Tested before the file branch, so an error page is kept in data and does not replace the file.
  if (code == CURLE_OK && transfer.status >= 400) {
    transfer.result = WebRequestResult::ProtocolError;
    transfer.error = transfer.statusLine.empty() ? "HTTP " + std::to_string(transfer.status) : transfer.statusLine;
    transfer.data = body.TakeMemory();
  } else if (code == CURLE_OK && body.ReplacesFile()) {
    transfer.commitPending = true;
    return;
  } else if (code == CURLE_OK) {
    CommitBody(transfer);
  } else if (!transfer.bodyError.empty()) {
    transfer.result = WebRequestResult::DataProcessingError;
    transfer.error = transfer.bodyError;
  } else if (code == CURLE_BAD_CONTENT_ENCODING) {
    transfer.result = WebRequestResult::DataProcessingError;
    transfer.error = detail;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    transfer.result = WebRequestResult::ConnectionError;
    // libcurl's clock may end the transfer a little before ours reaches the deadline.
    constexpr auto kClockSlack = std::chrono::milliseconds(50);
    // A 10 s deadline that ends at 9.97 s passes this test, since 9.97 + 0.05 reaches 10.
    if (transfer.deadline.count() > 0 && Clock::now() - transfer.started + kClockSlack >= transfer.deadline) {
      transfer.error = "Past its deadline of " + Seconds(transfer.deadline) +
                       ": " + transfer.url;
    } else if (detail.find("too slow") != std::string::npos) {
      transfer.error =
          "Too slow: under " + std::to_string(transfer.lowSpeedBytes) +
          " bytes a second for " + Seconds(transfer.lowSpeedWindow) + " from " +
          transfer.url;
    } else {
      transfer.error = "Connect timed out after " +
                       Seconds(transfer.connectTimeout) + ": " + detail;
    }
  } else {
    transfer.result = WebRequestResult::ConnectionError;
    transfer.error = detail;
  }
  if (transfer.result != WebRequestResult::Success) body.Discard();
}

void HttpTransfers::CommitBody(HttpTransfer& transfer) {
  std::string error;
  if (transfer.body.Commit(error)) {
    transfer.result = WebRequestResult::Success;
    transfer.data = transfer.body.TakeMemory();
  } else {
    transfer.result = WebRequestResult::DataProcessingError;
    transfer.error = std::move(error);
  }
}

void HttpTransfers::CommitOnPool(const std::shared_ptr<HttpTransfer>& transfer) {
  bool cancelled = false;
  {
    // The commit itself runs without the lock, so a cancel that comes after this check waits in
    // Cancel until the commit ends.
    std::lock_guard lock(mutex_);
    cancelled = transfer->cancelled;
  }
  // A cancelled request replaces nothing, even with its whole body here.
  if (cancelled) {
    transfer->body.Discard();
  } else {
    CommitBody(*transfer);
  }
  Publish(*transfer, true);
  MarkFinished(*transfer);
}

void HttpTransfers::Finish(const std::shared_ptr<HttpTransfer>& transfer) {
  Publish(*transfer, true);
  Release(transfer);
}

void HttpTransfers::CheckStalls() {
  auto now = Clock::now();
  // Collected first because Finish erases from active_ and may begin waiting transfers, which
  // inserts into it.
  std::vector<std::shared_ptr<HttpTransfer>> stalled;
  for (auto& [raw, transfer] : active_)
    if (transfer->stallTimeout.count() > 0 && now - transfer->lastActivity >= transfer->stallTimeout)
      stalled.push_back(transfer);
  for (auto& transfer : stalled) {
    transfer->result = WebRequestResult::ConnectionError;
    transfer->error = "Stalled: no data for " + Seconds(transfer->stallTimeout) + " from " + transfer->url;
    transfer->body.Discard();
    Finish(transfer);
  }
}

// The nearest of the idle limit, libcurl's timer (-1 for none) and the stall limits. With a timer
// at 400 ms and a stall due in 249.2 ms the result is 250; rounding up avoids waking just before
// the limit and polling with 0 until it passes.
int HttpTransfers::PollTimeoutMs() {
  long timeout = kIdlePollMs;
  long curlTimeout = -1;
  curl_multi_timeout(multi_, &curlTimeout);
  if (curlTimeout >= 0) timeout = std::min(timeout, curlTimeout);
  auto now = Clock::now();
  for (auto& [raw, transfer] : active_) {
    if (transfer->stallTimeout.count() <= 0) continue;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer->lastActivity + transfer->stallTimeout - now);
    timeout = std::min<long>(timeout, std::max<long>(0, static_cast<long>(left.count())));
  }
  return static_cast<int>(timeout);
}

void HttpTransfers::Release(const std::shared_ptr<HttpTransfer>& transfer, bool finished) {
  if (auto it = active_.find(transfer.get()); it != active_.end()) {
    // Detached before the list is freed, because libcurl uses the header list without copying it.
    curl_multi_remove_handle(multi_, transfer->easy);
    curl_slist_free_all(transfer->headerList);
    transfer->headerList = nullptr;
    // A reset keeps the handle's connection and DNS caches warm for the next request.
    curl_easy_reset(transfer->easy);
    if (idleHandles_.size() < kMaxIdleHandles) {
      idleHandles_.push_back(transfer->easy);
    } else {
      curl_easy_cleanup(transfer->easy);
    }
    transfer->easy = nullptr;
    active_.erase(it);
    // Only an active transfer holds a lane place. It is handed on as soon as the connection is
    // free, before a pending commit.
    if (TransferLane* lane = transfer->lane.get()) {
      --lane->running_;
      StartWaiting(*lane);
    }
  }
  if (finished) MarkFinished(*transfer);
}

void HttpTransfers::MarkFinished(HttpTransfer& transfer) {
  {
    std::lock_guard lock(mutex_);
    transfer.state = HttpTransfer::State::Finished;
  }
  changed_.notify_all();
}

void HttpTransfers::Publish(HttpTransfer& transfer, bool done) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    // The counts are stored even when no event is added, so one already queued reports them: forty
    // chunks between two takes make one progress event with the last total.
    transfer.received = transfer.body.Received();
    transfer.declared = transfer.declaredLength;
    transfer.resumedFrom = transfer.body.ResumedFrom();
    if (!done && transfer.progressQueued) return;
    first = events_.empty();
    transfer.progressQueued = transfer.progressQueued || !done;
    events_.push_back({transfer.shared_from_this(), done});
  }
  if (first) {
    changed_.notify_all();
    // Called without the lock, so the notice may call TakeEvents. It runs on the publishing
    // thread, network or committer.
    if (notice_) notice_();
  }
}

bool HttpTransfers::BeginBody(HttpTransfer& transfer) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<uint64_t> declared;
  if (length >= 0) declared = static_cast<uint64_t>(length);
  // Without a Content-Length the length is -1: the counter then shows 0, but the body receives an
  // empty optional and can tell unknown from a declared zero.
  transfer.declaredLength = declared.value_or(0);
  return transfer.body.Begin(status, declared, transfer.bodyError);
}

size_t HttpTransfers::OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  size_t bytes = size * count;
  transfer.lastActivity = Clock::now();
  // Returning fewer bytes than received makes libcurl abort with a write error; Complete then
  // reports the reason from bodyError.
  if (!transfer.body.Begun() && !BeginBody(transfer)) return 0;
  if (!transfer.body.Append(std::string_view(data, bytes), transfer.bodyError)) return 0;
  Instance().Publish(transfer, false);
  return bytes;
}

size_t HttpTransfers::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  size_t bytes = size * count;
  transfer.lastActivity = Clock::now();
  const auto line = HttpHeaderLine::Parse(std::string_view(data, bytes));
  if (line.kind == HttpHeaderLine::Kind::Status) {
    // A new response (after a redirect or an interim "100 Continue") replaces the previous one.
    transfer.statusLine = std::string(line.text);
    transfer.responseHeaders.clear();
  } else if (line.kind == HttpHeaderLine::Kind::Field) {
    transfer.responseHeaders.emplace_back(std::string(line.text), std::string(line.value));
  } else if (line.kind == HttpHeaderLine::Kind::End && transfer.method != "HEAD") {
    // The end of a response's headers: a final one's declared length is checked before its body.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // 100 and 302 fail this test, so the body waits for the response that follows; 200 and 404
    // pass. A 304 is begun later by Complete.
    bool final = (status >= 200 && status < 300) || status >= 400;
    if (final && !transfer.body.Begun()) {
      if (!BeginBody(transfer)) return 0;
      Instance().Publish(transfer, false);
    }
  }
  return bytes;
}

int HttpTransfers::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  // libcurl also calls this when nothing moves, so only a change in the upload count is taken as
  // activity.
  if (uploaded != transfer.uploaded) {
    transfer.uploaded = uploaded;
    transfer.lastActivity = Clock::now();
  }
  return 0;
}

}  // namespace sprout::engine
