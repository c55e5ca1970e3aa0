/*
 * Limits how many requests run at once and reuses their entry objects. Send reserves a slot and an
 * entry under the lock, fills the entry and starts it; the entry calls Free when it has ended,
 * which releases both. Each Send that gets past the limit must be matched by exactly one Free, or
 * the count drifts.
 */
#include "net/HttpRequestManager.h"

#include "engine/Log.h"

namespace sprout {

HttpRequestManager& HttpRequestManager::Instance() {
  static HttpRequestManager* _instance = new HttpRequestManager();  // kept for the whole run
  return *_instance;
}

void HttpRequestManager::Send(const std::string& url, const std::optional<std::string>& paramStr,
                              std::function<void(const std::string&)> onResult, std::function<void()> onFault,
                              const std::string& method, URIEncodeFun urlEncodeFun, bool isAsync) {
  HttpRequestEntry* entry = nullptr;
  {
    std::lock_guard lock(_lock);
    // With 16 requests in flight the 17th is only logged: neither of its callbacks is called.
    if (_currentRequestCount >= MAX_REQUEST_COUNT) {
      engine::LogWarning("当前Web请求的连接数量已经达到设定的上限值：" + std::to_string(MAX_REQUEST_COUNT));
      return;
    }
    ++_currentRequestCount;
    if (_requestPool.empty()) {
      _entries.push_back(std::make_unique<HttpRequestEntry>());
      entry = _entries.back().get();
    } else {
      entry = _requestPool.front();
      _requestPool.pop_front();
    }
  }
  entry->Url = url;
  entry->ParamStr = paramStr;
  entry->ResultFun = std::move(onResult);
  entry->FaultFun = std::move(onFault);
  entry->Method = method;
  entry->UrlEncodeFun = std::move(urlEncodeFun);
  entry->IsAsync = isAsync;
  // Runs outside the lock because a blocking request ends in Free, which takes the same
  // non-recursive mutex. The entry may already be back in the pool when this returns.
  entry->Send();
}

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

size_t HttpRequestManager::PoolSize() {
  std::lock_guard lock(_lock);
  return _requestPool.size();
}

}  // namespace sprout
