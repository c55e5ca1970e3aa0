/*
 * Lends out request entries up to a fixed limit, starts and cancels requests, and takes the
 * entries back. Both sending methods get an entry from Take, fill it and run it; the entry itself
 * calls Free when it ends. _entries owns the objects, while _requestPool holds plain pointers to
 * the idle ones. The lock is not held while an entry runs, because a blocking request calls Free
 * before its Send returns.
 */
#include "net/HttpRequestManager.h"

#include <stdexcept>

#include "engine/Log.h"

namespace sprout {

HttpRequestManager& HttpRequestManager::Instance() {
  static HttpRequestManager* _instance = new HttpRequestManager();  // kept for the whole run
  return *_instance;
}

void HttpRequestManager::Send(const std::string& url, const std::optional<std::string>& paramStr,
                              std::function<void(const std::string&)> onResult, std::function<void()> onFault,
                              const std::string& method, URIEncodeFun urlEncodeFun, bool isAsync) {
  HttpRequestEntry* entry = Take();
  // At the limit neither callback runs; Take's warning is the only sign, unlike SendRequest, which
  // reports the refusal through onReply.
  if (!entry) return;
  entry->Url = url;
  entry->ParamStr = paramStr;
  entry->ResultFun = std::move(onResult);
  entry->FaultFun = std::move(onFault);
  entry->Method = method;
  entry->UrlEncodeFun = std::move(urlEncodeFun);
  entry->IsAsync = isAsync;
  entry->Send();
}

HttpRequestEntry* HttpRequestManager::Take() {
  std::lock_guard lock(_lock);
  if (_currentRequestCount >= MAX_REQUEST_COUNT) {
    engine::LogWarning("当前Web请求的连接数量已经达到设定的上限值：" + std::to_string(MAX_REQUEST_COUNT));
    return nullptr;
  }
  // Raised under the same lock as the check, so two threads cannot both take the last place.
  ++_currentRequestCount;
  if (_requestPool.empty()) {
    _entries.push_back(std::make_unique<HttpRequestEntry>());
    return _entries.back().get();
  }
  HttpRequestEntry* entry = _requestPool.front();
  _requestPool.pop_front();
  return entry;
}

int32_t HttpRequestManager::SendRequest(const std::string& method, const std::string& url, const ReplyHeaders& headers,
                                        std::string body, ReplyFun onReply, bool isAsync) {
  // Checked before Take, so a throw leaves no entry taken and the count unchanged.
  for (const auto& [name, value] : headers)
    if (!SendableHeader(name, value)) throw std::invalid_argument("SendRequest: cannot send the header " + name);
  HttpRequestEntry* entry = Take();
  if (!entry) {
    if (onReply) onReply(false, 0, {}, {}, "too many requests in flight");
    return 0;
  }
  entry->Url = url;
  entry->ParamStr = std::move(body);
  entry->Method = method;
  entry->IsAsync = isAsync;
  entry->Headers.assign(headers.begin(), headers.end());
  // An empty callback still marks the entry as a full request.
  if (!onReply) onReply = [](bool, int32_t, const std::string&, const ReplyHeaders&, const std::string&) {};
  entry->OnReply = std::move(onReply);
  // Copied before Send, because a blocking request has ended by the time Send returns and Clear
  // has set the entry's Id to 0.
  const int32_t id = entry->Id = ++_lastId;
  entry->Send();
  return id;
}

bool HttpRequestManager::Cancel(int32_t id) {
  // Idle entries and plain requests carry Id 0, so 0 must not reach the search.
  if (id <= 0) return false;
  std::lock_guard lock(_lock);
  for (const auto& entry : _entries) {
    if (entry->Id != id || entry->Cancelled) continue;
    // Only raises the flag; the reply still arrives through Finish, and a second Cancel for the
    // same id returns false.
    entry->Cancelled = true;
    return true;
  }
  return false;
}

// Call once per Take, with the entry already cleared; a second call would put it in the pool twice
// and lower the count too far.
void HttpRequestManager::Free(HttpRequestEntry* entry) {
  if (!entry) return;
  std::lock_guard lock(_lock);
  --_currentRequestCount;
  _requestPool.push_back(entry);
}

int32_t HttpRequestManager::CurrentRequestCount() {
  std::lock_guard lock(_lock);
  return _currentRequestCount;
}

// Counts idle entries only; together with the requests in flight they make up _entries.
size_t HttpRequestManager::PoolSize() {
  std::lock_guard lock(_lock);
  return _requestPool.size();
}

}  // namespace sprout
