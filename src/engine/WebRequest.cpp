/*
 * Runs web and local file requests and brings their results back to the request objects. Send
 * opens the body's store and registers the request: a local one is read whole in the next Step, a
 * web one goes to HttpTransfers, whose events Step hands out through Deliver. Step runs as a frame
 * hook and also from MainThreadQueue when a transfer announces events. The shared Driver and each
 * transfer's owner hold plain pointers to requests, so StopTransfer has to clear both before a
 * request goes away.
 */
#include "engine/WebRequest.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "engine/HttpTransfers.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/WebBody.h"
#include "engine/WrittenFiles.h"

namespace sprout::engine {

namespace {

// Sizes are compared first because string_views need not end in a null byte; strncasecmp then
// stays within both.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Accepts the characters of an HTTP token: printable ASCII without separators. An empty name, a
// space or a colon is refused, since it would change how the header line is parsed.
bool IsHeaderName(std::string_view name) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && kSeparators.find(c) == std::string_view::npos;
  });
}

// Refuses control characters except tab, above all CR and LF, which would end the header line and
// start another. An empty value and bytes from 128 up pass; the unsigned cast keeps those from
// comparing as negative.
bool IsHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t') || u == 127;
  });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns "%41" into 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits after it,
// as in "50%" or "%2", is copied as it stands, and so is a plus sign.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = 0, low = 0;
    if (text[i] == '%' && i + 2 < text.size() && (high = HexDigit(text[i + 1])) >= 0 &&
        (low = HexDigit(text[i + 2])) >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Packaged content is addressed by a plain path or a file:// URL; everything else is the web.
bool IsLocal(const std::string& url) {
  // A shorter URL is no problem for substr, which clamps the length; the size check in the
  // comparison then fails.
  return url.find("://") == std::string::npos || EqualsIgnoringCase(std::string_view(url).substr(0, 7), "file://");
}

// The path of a local request, or nullopt (with why) when a file URL names another host.
std::optional<std::string> LocalPath(const std::string& url, std::string& error) {
  if (url.find("://") == std::string::npos) return url;
  std::string_view rest = std::string_view(url).substr(7);
  if (EqualsIgnoringCase(rest.substr(0, 9), "localhost")) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') {
    error = "File URL with a remote host is not supported: " + url;
    return std::nullopt;
  }
  // The query is cut off before decoding, so an encoded question mark, as in "/a%3Fb", stays part
  // of the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  return PercentDecode(rest);
}

// State shared by all requests. The request pointers are not owned; Forget takes them out before a
// request is destroyed.
struct Driver {
  Driver() {
    // Built first, so it outlives the network thread that hands it work.
    MainThreadQueue::Instance();
    HttpTransfers::Instance().SetEventsNotice(&PostDelivery);
  }
  // At most one delivery waits in the queue, so a tool that only steps does not fill it.
  static void PostDelivery() {
    if (deliveryPosted.exchange(true)) return;
    MainThreadQueue::Instance().Post([] {
      // Cleared before Step, not after: an event announced while Step runs then posts a new
      // delivery instead of being taken for covered by this one.
      deliveryPosted = false;
      WebRequests::Step();
    });
  }
  static inline std::atomic<bool> deliveryPosted{false};

  std::vector<WebRequest*> localPending;
  std::unordered_set<WebRequest*> httpInFlight;
  WebTimeouts timeouts;
  bool hooked = false;
};

Driver& TheDriver() {
  static Driver* driver = new Driver;  // never destroyed, like the transfers it drives
  return *driver;
}

}  // namespace

std::string_view WebRequestResultName(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  // Reached only for a value outside the enumeration.
  return "InProgress";
}

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) { return Create(url, "GET"); }

std::shared_ptr<WebRequest> WebRequest::Post(const std::string& url, std::string body) {
  auto request = Create(url, "POST");
  request->SetUploadBody(std::move(body));
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Create(const std::string& url, const std::string& method) {
  return std::make_shared<WebRequest>(url, method);
}

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {}

WebRequest::~WebRequest() { StopTransfer(); }

// Guards the setters: Send copies the settings into the body and the transfer, so a later change
// would have no effect. It logs that and returns false.
bool WebRequest::Configurable(const char* what) const {
  if (sent_) LogWarning(std::string("Web request ") + what + " set after Send is ignored: " + url_);
  return !sent_;
}

bool WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (!Configurable(("header \"" + name + "\"").c_str())) return false;
  if (!IsHeaderName(name) || !IsHeaderValue(value)) {
    LogWarning("Web request header refused (invalid characters): \"" + name + "\" for " + url_);
    return false;
  }
  // Names match without regard to case, so setting "accept" after "Accept" replaces the value and
  // keeps the first spelling.
  auto same = [&](auto& header) { return EqualsIgnoringCase(header.first, name); };
  if (auto it = std::find_if(requestHeaders_.begin(), requestHeaders_.end(), same); it != requestHeaders_.end()) {
    it->second = value;
  } else {
    requestHeaders_.emplace_back(name, value);
  }
  return true;
}

void WebRequest::SetUploadBody(std::string body) {
  if (Configurable("upload body")) uploadBody_ = std::make_shared<const std::string>(std::move(body));
}

// This and SetResumeFile write the same two fields, so the later call decides both the path and
// the mode.
void WebRequest::SetDownloadFile(const std::string& path) {
  if (!Configurable("download file")) return;
  bodyFile_ = path;
  resume_ = false;
}

void WebRequest::SetResumeFile(const std::string& path) {
  if (!Configurable("resume file")) return;
  bodyFile_ = path;
  resume_ = true;
}

void WebRequest::DeferReplace() {
  if (Configurable("deferred replace")) deferReplace_ = true;
}

// Completes a deferred download. The temporary's name is taken out of verifiedTemp_ before the
// rename, so whether that works or fails, StopTransfer has nothing left to remove and a second
// call reports that there is nothing to replace.
bool WebRequest::ReplaceDownloadFile(std::string& error) {
  if (verifiedTemp_.empty()) {
    error = "nothing to replace " + bodyFile_ + " with";
    return false;
  }
  const std::string temp = std::exchange(verifiedTemp_, std::string());
  if (::rename(temp.c_str(), bodyFile_.c_str()) == 0) {
    WrittenFiles::Note(bodyFile_);
    return true;
  }
  // The message is built before unlink, which could overwrite errno.
  error = "Cannot store the download as " + bodyFile_ + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return false;
}

void WebRequest::SetLane(std::shared_ptr<TransferLane> lane) {
  if (Configurable("lane")) lane_ = std::move(lane);
}

void WebRequest::SetMaxBodyBytes(uint64_t bytes) {
  if (Configurable("body limit")) maxBodyBytes_ = bytes;
}

void WebRequest::SetDeadline(std::chrono::milliseconds deadline) {
  if (Configurable("deadline")) deadline_ = deadline;
}

bool WebRequest::SetExpectedMd5(const std::string& hex) { return SetExpectedDigest("MD5", 32, hex, expectedMd5_); }

bool WebRequest::SetExpectedSha256(const std::string& hex) {
  return SetExpectedDigest("SHA-256", 64, hex, expectedSha256_);
}

// Stores the digest in lower case because WebBody compares it as plain text with its own
// lower-case hex. A refused value, an empty one included, leaves the earlier expectation in place.
bool WebRequest::SetExpectedDigest(const char* what, size_t digits, const std::string& hex, std::string& expected) {
  if (!Configurable((std::string("expected ") + what).c_str())) return false;
  if (hex.size() != digits || !std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) >= 0; })) {
    LogWarning(std::string("Web request expected ") + what + " refused (not " + std::to_string(digits) +
               " hexadecimal digits): \"" + hex + "\" for " + url_);
    return false;
  }
  expected = hex;
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return true;
}

void WebRequest::Send() {
  if (sent_) {
    LogWarning("Web request sent twice: " + url_);
    return;
  }
  // Set before any work, so a request whose store cannot be opened also counts as sent and cannot
  // be sent again. Such a request is finished when Send returns and is not registered with
  // WebRequests.
  sent_ = true;
  // A resumed file is written in place and has no temporary to hold back, so deferring is dropped
  // for it.
  WebBody::Target target{bodyFile_, resume_, maxBodyBytes_, expectedMd5_, expectedSha256_, deferReplace_ && !resume_};
  std::string error;
  if (IsLocal(url_)) {
    localBody_ = std::make_unique<WebBody>(std::move(target));
    if (!localBody_->Open(error)) {
      localBody_.reset();
      Finish(WebRequestResult::DataProcessingError, error);
      return;
    }
  } else {
    auto transfer = std::make_shared<HttpTransfer>(std::move(target));
    if (!transfer->body.Open(error)) {
      Finish(WebRequestResult::DataProcessingError, error);
      return;
    }
    transfer->url = url_;
    transfer->method = method_;
    transfer->requestHeaders = requestHeaders_;
    // With 500 bytes on disk the request asks for "bytes=500-". A Range header set by the caller
    // is removed first, as it could name another offset than the one the body continues from. An
    // empty partial file sends no Range of its own.
    if (uint64_t offset = transfer->body.PartialLength(); resume_ && offset > 0) {
      std::erase_if(transfer->requestHeaders, [](auto& header) { return EqualsIgnoringCase(header.first, "Range"); });
      transfer->requestHeaders.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
    }
    transfer->upload = uploadBody_;
    transfer->lane = lane_;
    // Copied now, so a later SetTimeouts affects only requests sent after it.
    WebTimeouts timeouts = WebRequests::Timeouts();
    transfer->connectTimeout = timeouts.connect;
    transfer->stallTimeout = timeouts.stall;
    transfer->lowSpeedBytes = timeouts.lowSpeedBytes;
    transfer->lowSpeedWindow = timeouts.lowSpeedWindow;
    transfer->deadline = deadline_;
    transfer->owner = this;
    transfer_ = std::move(transfer);
  }
  WebRequests::Start(this);
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
  for (auto& [key, value] : responseHeaders_)
    if (EqualsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

// A finished request reports 1 whatever its result, and an unknown length reports 0 until then.
// With 300 of 1200 bytes it gives 0.25; min keeps it at 1 when more arrives than was declared.
float WebRequest::DownloadProgress() const {
  if (IsDone()) return 1.0f;
  if (expectedLength_ == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes_) / static_cast<double>(expectedLength_)));
}

// Aborts a request still under way and frees its data. One that already finished keeps its result
// and error, and one not yet sent gets no error.
void WebRequest::Dispose() {
  bool inFlight = sent_ && result_ == WebRequestResult::InProgress;
  StopTransfer();
  if (inFlight) Finish(WebRequestResult::ConnectionError, "Request aborted");
  std::string().swap(data_);
}

// Cuts the ties to the driver, the transfer and files not yet claimed; it may be called in any
// state, and twice. Dropping localBody_ removes its temporary through the WebBody destructor.
void WebRequest::StopTransfer() {
  WebRequests::Forget(this);
  if (!verifiedTemp_.empty()) ::unlink(std::exchange(verifiedTemp_, std::string()).c_str());
  localBody_.reset();
  if (transfer_) {
    // Cleared before Cancel so that Deliver skips events of this transfer that are still to be
    // taken.
    transfer_->owner = nullptr;
    HttpTransfers::Instance().Cancel(transfer_);
    transfer_.reset();
  }
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
  result_ = result;
  error_ = std::move(error);
}

void WebRequest::TakeOutcome(HttpTransfer& transfer) {
  responseCode_ = transfer.status;
  responseHeaders_ = std::move(transfer.responseHeaders);
  data_ = std::move(transfer.data);
  bodyMd5_ = transfer.body.Md5();
  // After a failure the temporary stays with the transfer's body, which cleans it up itself.
  if (transfer.result == WebRequestResult::Success) verifiedTemp_ = transfer.body.TakeVerifiedTemporary();
  transfer.owner = nullptr;
  Finish(transfer.result, std::move(transfer.error));
  WebRequests::Forget(this);
  // Comes last, as it may release the object that the transfer parameter refers to.
  transfer_.reset();
}

// Reads the whole file within one Step. The body is moved into a local variable, so each early
// return destroys it and with it the unfinished temporary.
void WebRequest::ReadLocalFile() {
  std::unique_ptr<WebBody> body = std::move(localBody_);
  std::string problem;
  auto path = LocalPath(url_, problem);
  if (!path) {
    Finish(WebRequestResult::ConnectionError, problem);
    return;
  }
  std::error_code ec;
  // On Linux fopen can open a folder for reading and only the read fails, so it is caught here
  // with a clear message.
  if (std::filesystem::is_directory(*path, ec)) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path + ": it is a folder");
    return;
  }
  std::FILE* file = std::fopen(path->c_str(), "rb");
  if (!file) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path + ": " + std::strerror(errno));
    return;
  }
  std::optional<uint64_t> size;
  // When the size cannot be had, it stays unset: Begin then reserves nothing and progress stays at
  // 0 until the end.
  if (auto length = std::filesystem::file_size(*path, ec); !ec) size = expectedLength_ = length;
  std::string error;
  // A local file counts as a complete 200 answer, so a resumed target is emptied and written from
  // its start.
  bool stored = body->Begin(200, size, error);
  std::vector<char> buffer(256 * 1024);
  size_t n = 0;
  while (stored && (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    stored = body->Append({buffer.data(), n}, error);
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  downloadedBytes_ = body->Received();
  // Trouble with the source is a ConnectionError, trouble with storing or checking the copy a
  // DataProcessingError. The read error is looked at before Commit, so a file cut short does not
  // replace the target.
  if (stored && readError) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path);
  } else if (!stored || !body->Commit(error)) {
    Finish(WebRequestResult::DataProcessingError, error);
  } else {
    data_ = body->TakeMemory();
    bodyMd5_ = body->Md5();
    // Empty unless the replacement was deferred, because Commit clears the name once it has moved
    // the file.
    verifiedTemp_ = body->TakeVerifiedTemporary();
    Finish(WebRequestResult::Success, "");
  }
}

// Hooks Step into the frame loop with the first request. Whether Send left a transfer_ decides
// which way the request goes.
void WebRequests::Start(WebRequest* request) {
  Driver& driver = TheDriver();
  if (!driver.hooked) {
    Loop::Instance().AddFrameHook(FramePhase::Input, &WebRequests::Step, /*persistent=*/true);
    driver.hooked = true;
  }
  if (request->transfer_) {
    driver.httpInFlight.insert(request);
    HttpTransfers::Instance().Start(request->transfer_);
  } else {
    driver.localPending.push_back(request);
  }
}

// Tries both containers, so callers need not know the kind of request, and does nothing for one
// already gone.
void WebRequests::Forget(WebRequest* request) {
  Driver& driver = TheDriver();
  std::erase(driver.localPending, request);
  driver.httpInFlight.erase(request);
}

void WebRequests::Step() {
  std::vector<WebRequest*> local;
  // Swapping the list out empties it first, so each local request is read once.
  local.swap(TheDriver().localPending);
  for (WebRequest* request : local) request->ReadLocalFile();
  Deliver();
}

void WebRequests::Deliver() {
  for (HttpEvent& event : HttpTransfers::Instance().TakeEvents()) {
    WebRequest* request = event.transfer->owner;
    // No owner means the request was stopped or has already taken its outcome.
    if (!request) continue;
    request->downloadedBytes_ = event.received;
    request->expectedLength_ = event.declared;
    request->resumedFrom_ = event.resumedFrom;
    // The counts above are copied first, so a finished request also holds its final byte numbers.
    if (event.done) request->TakeOutcome(*event.transfer);
  }
}

// A pending local file is ready for the next Step, so waiting for network events would only hold
// it up.
void WebRequests::Wait(std::chrono::milliseconds timeout) {
  if (TheDriver().localPending.empty()) HttpTransfers::Instance().WaitForEvents(timeout);
}

size_t WebRequests::InFlight() {
  Driver& driver = TheDriver();
  return driver.localPending.size() + driver.httpInFlight.size();
}

void WebRequests::SetTimeouts(WebTimeouts timeouts) { TheDriver().timeouts = timeouts; }

WebTimeouts WebRequests::Timeouts() { return TheDriver().timeouts; }

}  // namespace sprout::engine
