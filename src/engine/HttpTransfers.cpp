#include "engine/HttpTransfers.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "engine/HttpHeaderLine.h"
#include "engine/WebRequest.h"

namespace sprout::engine {

namespace {

constexpr size_t kMaxIdleHandles = 32;
constexpr long kMaxRedirects = 32;

bool HasHeader(const WebRequest::Headers& headers, std::string_view name) {
  for (auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
  return false;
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
}

void HttpTransfers::Start(WebRequest& request) {
  auto* transfer = new HttpTransfer;
  transfer->request = &request;
  if (!idleHandles_.empty()) {
    transfer->easy = idleHandles_.back();
    idleHandles_.pop_back();
  } else {
    transfer->easy = curl_easy_init();
  }
  request.transfer_ = transfer;
  Configure(*transfer, request);
  active_.insert(transfer);
  if (CURLMcode code = curl_multi_add_handle(multi_, transfer->easy); code != CURLM_OK) {
    Release(transfer);
    request.Finish(WebRequestResult::ConnectionError, curl_multi_strerror(code));
  }
}

void HttpTransfers::Configure(HttpTransfer& transfer, WebRequest& request) {
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.Url().c_str());
  // Only the web is reachable through a web request; packaged files never go through here.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfers::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfers::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfers::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  const std::string& method = request.Method();
  const auto& body = request.UploadBody();
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || body) {
    static const char kEmpty[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body->data() : kEmpty);
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const auto& headers = request.RequestHeaders();
  for (auto& [name, value] : headers) {
    // "Name;" is how libcurl is told to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer.headers = curl_slist_append(transfer.headers, line.c_str());
  }
  // libcurl would otherwise wait for a "100 Continue" before larger bodies and label every body
  // as a form; the body is raw and typed only by the caller.
  if (!HasHeader(headers, "Expect")) transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  if ((method == "POST" || body) && !HasHeader(headers, "Content-Type"))
    transfer.headers = curl_slist_append(transfer.headers, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
}

void HttpTransfers::Cancel(HttpTransfer* transfer) {
  if (active_.contains(transfer)) Release(transfer);
}

void HttpTransfers::Step() {
  if (active_.empty()) return;
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    HttpTransfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
    if (transfer && active_.contains(transfer)) Complete(transfer, message->data.result);
  }
}

void HttpTransfers::Complete(HttpTransfer* transfer, CURLcode code) {
  WebRequest& request = *transfer->request;
  long status = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  std::string detail = transfer->errorText[0] ? transfer->errorText : curl_easy_strerror(code);
  Release(transfer);

  if (code == CURLE_OK) {
    request.responseCode_ = status;
    if (status >= 400) {
      std::string statusLine = request.statusLine_.empty() ? "HTTP " + std::to_string(status) : request.statusLine_;
      request.Finish(WebRequestResult::ProtocolError, statusLine);
    } else {
      request.Finish(WebRequestResult::Success, "");
    }
  } else if (code == CURLE_WRITE_ERROR && !request.downloadError_.empty()) {
    request.Finish(WebRequestResult::DataProcessingError, request.downloadError_);
  } else if (code == CURLE_BAD_CONTENT_ENCODING) {
    request.Finish(WebRequestResult::DataProcessingError, detail);
  } else {
    request.Finish(WebRequestResult::ConnectionError, detail);
  }
}

void HttpTransfers::Release(HttpTransfer* transfer) {
  active_.erase(transfer);
  curl_multi_remove_handle(multi_, transfer->easy);
  curl_slist_free_all(transfer->headers);
  // A reset keeps the handle's connection and DNS caches warm for the next request.
  curl_easy_reset(transfer->easy);
  if (idleHandles_.size() < kMaxIdleHandles) {
    idleHandles_.push_back(transfer->easy);
  } else {
    curl_easy_cleanup(transfer->easy);
  }
  transfer->request->transfer_ = nullptr;
  delete transfer;
}

size_t HttpTransfers::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<WebRequest*>(user);
  size_t bytes = size * count;
  return request->AcceptBody(std::string_view(data, bytes)) ? bytes : 0;
}

size_t HttpTransfers::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<WebRequest*>(user);
  size_t bytes = size * count;
  const auto line = HttpHeaderLine::Parse(std::string_view(data, bytes));
  if (line.kind == HttpHeaderLine::Kind::Status) request->BeginResponse(line.code, std::string(line.text));
  if (line.kind == HttpHeaderLine::Kind::Field) request->AddResponseHeader(std::string(line.text), std::string(line.value));
  return bytes;
}

int HttpTransfers::OnProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
  if (downloadTotal > 0) static_cast<WebRequest*>(user)->SetExpectedLength(static_cast<uint64_t>(downloadTotal));
  return 0;
}

}  // namespace sprout::engine
