#pragma once

#include <curl/curl.h>

#include <unordered_set>
#include <vector>

namespace sprout::engine {

class WebRequest;

struct HttpTransfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  WebRequest* request = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
};

// The HTTP side of web requests: one libcurl multi handle, so connections to a host stay open and
// are reused across requests, and a pool of easy handles reset between requests.
class HttpTransfers {
 public:
  static HttpTransfers& Instance();

  void Start(WebRequest& request);
  // Ends a transfer early; the request hears nothing more.
  void Cancel(HttpTransfer* transfer);
  void Step();
  size_t InFlight() const { return active_.size(); }

 private:
  HttpTransfers();

  void Configure(HttpTransfer& transfer, WebRequest& request);
  void Complete(HttpTransfer* transfer, CURLcode code);
  void Release(HttpTransfer* transfer);

  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t);

  CURLM* multi_ = nullptr;
  std::unordered_set<HttpTransfer*> active_;
  std::vector<CURL*> idleHandles_;
};

}  // namespace sprout::engine
