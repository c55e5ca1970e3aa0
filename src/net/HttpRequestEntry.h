#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/HttpStream.h"

namespace sprout {

using URIEncodeFun = std::function<std::string(const std::string& text)>;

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

  // Blocking requests end before it returns; non-blocking ones end on the main thread later.
  void Send();
  std::string EncodeUrl(const std::string& urlOrUrlParams) const;
  void Clear();

  // The transfer settings of each method; the URL and body are encoded here, on the caller's thread.
  engine::HttpRequestOptions GetOptions() const;
  engine::HttpRequestOptions PostOptions() const;

 private:
  void SendGetRequestSync();
  void SendPostRequestSync();
  void SendAsync(engine::HttpRequestOptions options);
  // Calls back for one outcome, then clears the entry and gives it back.
  void Finish(const engine::HttpFetchResult& result);
};

}  // namespace sprout
