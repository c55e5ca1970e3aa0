#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/HttpStream.h"
#include "net/ReplyHeaders.h"

namespace sprout {

using URIEncodeFun = std::function<std::string(const std::string& text)>;
// The whole reply: ok only for a whole body with a 2xx status; status 0 when no answer came.
using ReplyFun = std::function<void(bool ok, int32_t status, const std::string& body, const ReplyHeaders& headers,
                                    const std::string& error)>;

// One pooled HTTP request: filled by HttpRequestManager::Send, run by Send(), cleared and given
// back to the manager when it has ended, whatever the outcome.
class HttpRequestEntry {
 public:
  static constexpr int32_t TIME_OUT = 5000;

  std::string Url;
  std::optional<std::string> ParamStr;
  std::function<void(const std::string& body)> ResultFun;
  std::function<void()> FaultFun;
  std::string Method;  // "GET" or "POST"
  bool IsAsync = true;
  URIEncodeFun UrlEncodeFun;
  // A full request (HttpRequestManager::SendRequest) instead of ResultFun and FaultFun: any
  // method, the caller's headers and raw body, error statuses delivered with their page.
  ReplyFun OnReply;
  std::vector<std::pair<std::string, std::string>> Headers;
  int32_t Id = 0;  // of a full request in flight
  std::atomic<bool> Cancelled{false};

  // Blocking requests end before it returns; non-blocking ones end on the main thread later.
  void Send();
  std::string EncodeUrl(const std::string& urlOrUrlParams) const;
  void Clear();

  // The transfer settings of each method; the URL and body are encoded here, on the caller's thread.
  engine::HttpRequestOptions GetOptions() const;
  engine::HttpRequestOptions PostOptions() const;
  engine::HttpRequestOptions FullOptions() const;

 private:
  void SendGetRequestSync();
  void SendPostRequestSync();
  void SendAsync(engine::HttpRequestOptions options);
  // Calls back for one outcome, then clears the entry and gives it back.
  void Finish(const engine::HttpFetchResult& result);
};

}  // namespace sprout
