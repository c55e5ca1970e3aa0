/*
 * Runs one HTTP request on libcurl's multi interface and lets the caller pull the body at its own
 * pace. Open sets up the handle and drives the transfer until the head is in; Read hands out
 * buffered bytes and drives it further when there are none. Both do so through Pump, inside which
 * libcurl calls OnHeader and OnBody to fill the shared state. HttpFetch wraps the whole sequence
 * and collects the body in one string.
 */
#include "engine/HttpStream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace sprout::engine {

namespace {

void InitCurlOnce() {
  // A second thread arriving during the first call waits here until libcurl's global set-up is
  // complete.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns the header list, which libcurl uses without copying: the caller must keep it until the
// handle is cleaned up, then free it.
curl_slist* ApplyOptions(CURL* easy, const std::string& url, const HttpRequestOptions& o) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would not suit a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, o.timeoutMs);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
  if (o.stallSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
  }
  if (o.freshConnection) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  if (!o.acceptEncoding.empty()) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, o.acceptEncoding.c_str());
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, o.failOnErrorStatus ? 1L : 0L);
  if (o.rangeStart > 0) {
    // An open-ended range: a start of 500 gives "500-", from byte 500 to the end.
    const std::string range = std::to_string(o.rangeStart) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // copied by libcurl
  }
  // An empty proxy also keeps libcurl from taking one from the environment.
  curl_easy_setopt(easy, CURLOPT_PROXY, o.proxy.c_str());
  if (!o.proxyCredentials.empty()) curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, o.proxyCredentials.c_str());
  if (o.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl keeps this pointer and does not copy the body, so the options must outlive the
    // transfer. The explicit size lets the body hold zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, o.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(o.body.size()));
  } else if (o.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, o.method.c_str());
  }
  curl_slist* headers = nullptr;
  if (!o.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + o.contentType).c_str());
  // Tells the server too, so it closes its side at once instead of holding the connection idle.
  if (o.freshConnection) headers = curl_slist_append(headers, "Connection: close");
  // No 100-continue round trip before a body.
  if (o.method == "POST") headers = curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : o.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  return headers;
}

}  // namespace

HttpStream::HttpStream(std::string url, HttpRequestOptions options)
    : url_(std::move(url)), options_(std::move(options)) {
  InitCurlOnce();
  multi_ = curl_multi_init();
}

// The order matters: the easy handle leaves the multi handle before either is cleaned up, and the
// header list goes last because the easy handle points to it.
HttpStream::~HttpStream() {
  if (easy_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy_));
    curl_easy_cleanup(static_cast<CURL*>(easy_));
  }
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

bool HttpStream::Fail(std::string error) {
  failed_ = true;
  // The first reason wins, so a later abort does not hide why the transfer failed. The result is
  // false so that callers can return it directly.
  if (error_.empty()) error_ = std::move(error);
  return false;
}

bool HttpStream::Open() {
  // A repeated call sends nothing again and only reports whether the stream has failed so far.
  if (easy_) return !failed_;
  if (!multi_) return Fail("cannot create a transfer");
  CURL* easy = curl_easy_init();
  if (!easy) return Fail("cannot create a transfer");
  easy_ = easy;
  headers_ = ApplyOptions(easy, url_, options_);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpStream::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpStream::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
  return Pump([this] { return headersDone_ || Buffered() > 0; });
}

// Bytes that arrived before a failure are still handed out; -1 follows once the buffer is empty.
// An abort is stricter and discards what is buffered. A call before Open or with size 0 also gives
// -1.
int64_t HttpStream::Read(char* buffer, size_t size) {
  if (!easy_ || size == 0) return -1;
  // Resuming only below half the limit, 128 KiB, avoids pausing and resuming around a single
  // threshold.
  if (paused_ && Buffered() < kBufferLimit / 2) {
    // Cleared before the call, because libcurl may deliver the held data from inside
    // curl_easy_pause and OnBody may then pause again.
    paused_ = false;
    curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
  }
  if (Buffered() == 0) Pump([this] { return Buffered() > 0; });
  if (aborted_.load()) return -1;
  const size_t n = std::min(size, Buffered());
  if (n == 0) return failed_ ? -1 : 0;
  std::memcpy(buffer, buffer_.data() + readPos_, n);
  readPos_ += n;
  if (readPos_ == buffer_.size()) {
    buffer_.clear();
    // Read bytes are only skipped over by readPos_. They are dropped when the buffer runs empty,
    // or here in one move once more than 256 KiB of them have piled up, so that small reads don't
    // shift the buffer each time.
    readPos_ = 0;
  } else if (readPos_ > kBufferLimit) {
    buffer_.erase(0, readPos_);
    readPos_ = 0;
  }
  return int64_t(n);
}

void HttpStream::Abort() {
  aborted_.store(true);
  // Wakes the wait in Pump, which then sees the flag without sitting out its time.
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Each round checks for an end first, then lets libcurl work, then waits for the network. An abort
// or failure outranks ready, and ready outranks finished_, so data from a transfer that has just
// completed still counts as success.
template <typename Ready>
bool HttpStream::Pump(Ready ready) {
  auto* multi = static_cast<CURLM*>(multi_);
  for (;;) {
    if (options_.cancel && options_.cancel->load()) aborted_ = true;
    if (aborted_.load()) return Fail("aborted");
    if (failed_) return false;  // too slow: the transfer goes no further
    if (ready()) return true;
    if (finished_) return !failed_;
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) return Fail(curl_multi_strerror(mc));
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      finished_ = true;
      // The transfer can end without OnHeader having accepted a head, such as a 304 while
      // redirects are followed. The status is then taken from libcurl; it stays 0 when no answer
      // came.
      if (!headersDone_) {
        curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status_);
        headersDone_ = status_ != 0;
      }
      if (msg->data.result != CURLE_OK) {
        std::string why = curl_easy_strerror(msg->data.result);
        if (msg->data.result == CURLE_HTTP_RETURNED_ERROR) why = "HTTP status " + std::to_string(status_);
        Fail(why);
      }
    }
    if (!finished_ && !ready()) {
      const auto before = std::chrono::steady_clock::now();
      // Waits 200 ms at most, because the options' cancel flag cannot wake the poll and is only
      // seen on the next round.
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
      if (!WithinLowSpeed(std::chrono::steady_clock::now() - before)) return false;
    }
  }
}

// Time is added up from the waits in Pump alone. With 1000 bytes over 10 seconds, a window closes
// after 10 seconds of waiting and must have brought 10000 bytes; then a new one starts from the
// current byte count.
bool HttpStream::WithinLowSpeed(std::chrono::steady_clock::duration waited) {
  if (options_.lowSpeedBytes == 0 || options_.lowSpeedSeconds <= 0) return true;
  windowWaited_ += waited;
  const std::chrono::seconds window(options_.lowSpeedSeconds);
  if (windowWaited_ < window) return true;
  const uint64_t arrived = received_ - windowStartBytes_;
  windowWaited_ = {};
  windowStartBytes_ = received_;
  if (arrived >= options_.lowSpeedBytes * uint64_t(window.count())) return true;
  return Fail("Too slow: under " + std::to_string(options_.lowSpeedBytes) + " bytes a second for " +
              std::to_string(window.count()) + " s from " + url_);
}

size_t HttpStream::OnBody(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<HttpStream*>(raw);
  if (self->aborted_.load()) return 0;  // fails the transfer
  // The check comes before the append, so the buffer can pass the limit by one delivery. libcurl
  // keeps a refused piece and delivers it again after the resume, so it is not counted in
  // received_ here.
  if (self->Buffered() >= kBufferLimit) {
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  self->buffer_.append(data, size * count);
  self->received_ += size * count;
  return size * count;
}

size_t HttpStream::OnHeader(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<HttpStream*>(raw);
  const size_t n = size * count;
  // A status line starts a new response, so what an interim answer or a redirect left behind is
  // thrown away.
  if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    self->headersDone_ = false;
    self->responseHeaders_.clear();  // only the final response's headers count
  }
  const bool blank = (n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n');
  if (!blank) {
    self->KeepHeaderLine(std::string_view(data, n));
    return n;
  }
  CURL* easy = static_cast<CURL*>(self->easy_);
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  // A 100 or other 1xx answer is followed by the real one, and a 3xx may be followed by its
  // target's answer, so neither completes the head.
  const bool interim = code < 200;
  const bool followed = self->options_.followRedirects && code >= 300 && code < 400;
  if (!interim && !followed) {
    self->status_ = code;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    self->contentLength_ = length;
    self->headersDone_ = true;
  }
  return n;
}

// Splits at the first colon, so a value may hold more of them: "Date: 10:30" gives "Date" and
// "10:30". A line with nothing after the colon keeps an empty value, and repeated names stay
// separate entries.
void HttpStream::KeepHeaderLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || line.rfind("HTTP/", 0) == 0) return;
  constexpr const char* kSpace = " \t\r\n";
  std::string_view value = line.substr(colon + 1);
  const size_t begin = value.find_first_not_of(kSpace);
  value = begin == std::string_view::npos ? std::string_view()
                                          : value.substr(begin, value.find_last_not_of(kSpace) - begin + 1);
  responseHeaders_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

// ok means that the body came to its end, whatever the status: a 404 page counts unless
// failOnErrorStatus is set. When a read fails midway, the part that arrived stays in body with ok
// false.
HttpFetchResult HttpFetch(const std::string& url, const HttpRequestOptions& options) {
  HttpFetchResult result;
  HttpStream stream(url, options);
  if (!stream.Open()) {
    result.status = stream.Status();
    result.headers = stream.ResponseHeaders();
    result.error = stream.Error();
    return result;
  }
  result.status = stream.Status();
  result.headers = stream.ResponseHeaders();
  const uint64_t limit = options.maxBodyBytes;
  const auto refuse = [&](const std::string &why) {
    stream.Abort();
    result.error = why + ": the limit is " + std::to_string(limit) +
                   " bytes (" + url + ")";
    result.body.clear();
    return result;
  };
  // A declared length over the limit is refused before any of the body is read.
  if (limit > 0 && stream.ContentLength() > 0 &&
      uint64_t(stream.ContentLength()) > limit)
    return refuse("body of " + std::to_string(stream.ContentLength()) +
                  " bytes refused");
  char chunk[16 * 1024];
  for (;;) {
    const int64_t n = stream.Read(chunk, sizeof chunk);
    if (n < 0) {
      result.error = stream.Error();
      return result;
    }
    if (n == 0) break;
    // The running total is checked as well, since the length may be undeclared or the body may
    // grow when decoded. With a limit of 100, 90 bytes held and 20 new ones make 110 and are
    // refused.
    if (limit > 0 && result.body.size() + uint64_t(n) > limit)
      return refuse("body longer than allowed");
    result.body.append(chunk, size_t(n));
  }
  result.ok = true;
  return result;
}

}  // namespace sprout::engine
