#include "engine/WebRequest.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/HttpTransfers.h"
#include "engine/Log.h"
#include "engine/Loop.h"

namespace sprout::engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsHeaderName(std::string_view name) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && kSeparators.find(c) == std::string_view::npos;
  });
}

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
  rest = rest.substr(0, rest.find_first_of("?#"));
  return PercentDecode(rest);
}

struct Driver {
  std::vector<WebRequest*> localPending;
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

WebRequest::~WebRequest() {
  WebRequests::Forget(this);
  DiscardDownloadFile();
}

bool WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) {
    LogWarning("Web request header \"" + name + "\" set after Send is ignored: " + url_);
    return false;
  }
  if (!IsHeaderName(name) || !IsHeaderValue(value)) {
    LogWarning("Web request header refused (invalid characters): \"" + name + "\" for " + url_);
    return false;
  }
  auto same = [&](auto& header) { return EqualsIgnoringCase(header.first, name); };
  if (auto it = std::find_if(requestHeaders_.begin(), requestHeaders_.end(), same); it != requestHeaders_.end()) {
    it->second = value;
  } else {
    requestHeaders_.emplace_back(name, value);
  }
  return true;
}

void WebRequest::SetUploadBody(std::string body) { uploadBody_ = std::move(body); }

void WebRequest::SetDownloadFile(const std::string& path) { downloadFile_ = path; }

void WebRequest::Send() {
  if (sent_) {
    LogWarning("Web request sent twice: " + url_);
    return;
  }
  sent_ = true;
  if (!downloadFile_.empty()) {
    downloadTemp_ = downloadFile_ + ".download";
    downloadStream_ = std::fopen(downloadTemp_.c_str(), "wb");
    if (!downloadStream_) {
      Finish(WebRequestResult::DataProcessingError,
             "Cannot write " + downloadTemp_ + ": " + std::strerror(errno));
      return;
    }
  }
  WebRequests::Start(this);
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
  for (auto& [key, value] : responseHeaders_)
    if (EqualsIgnoringCase(key, name)) return value;
  return std::nullopt;
}

float WebRequest::DownloadProgress() const {
  if (IsDone()) return 1.0f;
  if (expectedLength_ == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes_) / static_cast<double>(expectedLength_)));
}

void WebRequest::Dispose() {
  bool inFlight = sent_ && result_ == WebRequestResult::InProgress;
  WebRequests::Forget(this);
  if (inFlight) Finish(WebRequestResult::ConnectionError, "Request aborted");
  std::string().swap(data_);
}

void WebRequest::BeginResponse(long code, std::string statusLine) {
  responseCode_ = code;
  statusLine_ = std::move(statusLine);
  responseHeaders_.clear();
}

void WebRequest::AddResponseHeader(std::string name, std::string value) {
  responseHeaders_.emplace_back(std::move(name), std::move(value));
}

bool WebRequest::AcceptBody(std::string_view bytes) {
  if (downloadStream_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), downloadStream_) != bytes.size()) {
      downloadError_ = "Cannot write " + downloadTemp_ + ": " + std::strerror(errno);
      return false;
    }
  } else {
    data_.append(bytes);
  }
  downloadedBytes_ += bytes.size();
  return true;
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
  if (downloadStream_) {
    bool closed = std::fclose(downloadStream_) == 0;
    downloadStream_ = nullptr;
    if (result == WebRequestResult::Success) {
      std::error_code ec;
      if (closed) std::filesystem::rename(downloadTemp_, downloadFile_, ec);
      if (!closed || ec) {
        result = WebRequestResult::DataProcessingError;
        error = "Cannot store the download as " + downloadFile_ + (ec ? ": " + ec.message() : "");
      }
    }
  }
  DiscardDownloadFile();
  result_ = result;
  error_ = std::move(error);
}

void WebRequest::DiscardDownloadFile() {
  if (downloadStream_) {
    std::fclose(downloadStream_);
    downloadStream_ = nullptr;
  }
  if (!downloadTemp_.empty()) {
    std::error_code ec;
    std::filesystem::remove(downloadTemp_, ec);  // gone already after a successful rename
    downloadTemp_.clear();
  }
}

void WebRequest::ReadLocalFile() {
  std::string problem;
  auto path = LocalPath(url_, problem);
  if (!path) {
    Finish(WebRequestResult::ConnectionError, problem);
    return;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(*path, ec)) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path + ": it is a folder");
    return;
  }
  std::FILE* file = std::fopen(path->c_str(), "rb");
  if (!file) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path + ": " + std::strerror(errno));
    return;
  }
  auto size = std::filesystem::file_size(*path, ec);
  if (!ec) expectedLength_ = size;
  char buffer[64 * 1024];
  bool stored = true;
  size_t n = 0;
  while (stored && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) stored = AcceptBody({buffer, n});
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (!stored) {
    Finish(WebRequestResult::DataProcessingError, downloadError_);
  } else if (readError) {
    Finish(WebRequestResult::ConnectionError, "Cannot read file " + *path);
  } else {
    Finish(WebRequestResult::Success, "");
  }
}

void WebRequests::Start(WebRequest* request) {
  Driver& driver = TheDriver();
  if (!driver.hooked) {
    Loop::Instance().AddFrameHook(FramePhase::Input, &WebRequests::Step, /*persistent=*/true);
    driver.hooked = true;
  }
  if (IsLocal(request->Url())) {
    driver.localPending.push_back(request);
  } else {
    HttpTransfers::Instance().Start(*request);
  }
}

void WebRequests::Forget(WebRequest* request) {
  std::erase(TheDriver().localPending, request);
  if (request->transfer_) HttpTransfers::Instance().Cancel(request->transfer_);
}

void WebRequests::Step() {
  std::vector<WebRequest*> local;
  local.swap(TheDriver().localPending);
  for (WebRequest* request : local) request->ReadLocalFile();
  HttpTransfers::Instance().Step();
}

size_t WebRequests::InFlight() {
  return TheDriver().localPending.size() + HttpTransfers::Instance().InFlight();
}

}  // namespace sprout::engine
