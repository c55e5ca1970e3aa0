#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/WorkerThreads.h"
#include "net/HttpRequestEntry.h"

namespace sprout {

// Plain HTTP(S) requests for the scripts, at most MAX_REQUEST_COUNT in flight, on pooled request
// objects. Non-blocking requests run on the manager's own threads; their callbacks run on the main
// thread. The count and the pool are guarded by one lock, since entries are given back from
// whichever thread ended them.
class HttpRequestManager {
 public:
  static constexpr int32_t MAX_REQUEST_COUNT = 16;

  static HttpRequestManager& Instance();

  void Send(const std::string& url, const std::optional<std::string>& paramStr,
            std::function<void(const std::string&)> onResult, std::function<void()> onFault, const std::string& method,
            URIEncodeFun urlEncodeFun = nullptr, bool isAsync = true);
  void Free(HttpRequestEntry* entry);
  // A full request: any method, the caller's headers and raw body; onReply gets the whole reply
  // exactly once (also when the pool is full, as failed). Returns the id for Cancel, 0 when the
  // pool was full. Throws std::invalid_argument for a header that cannot be sent.
  int32_t SendRequest(const std::string& method, const std::string& url, const ReplyHeaders& headers,
                      std::string body, ReplyFun onReply, bool isAsync = true);
  // Ends a non-blocking full request in flight; its onReply then gets a failure ("Request
  // aborted"). False when the id is not in flight. Main thread.
  bool Cancel(int32_t id);

  int32_t CurrentRequestCount();
  size_t PoolSize();

  // Where non-blocking requests run.
  engine::WorkerThreads& Workers() { return _workers; }

 private:
  HttpRequestManager() = default;
  // An entry taken from the pool (or made), counted; null at the limit.
  HttpRequestEntry* Take();

  std::mutex _lock;
  int32_t _currentRequestCount = 0;
  int32_t _lastId = 0;
  std::deque<HttpRequestEntry*> _requestPool;
  std::vector<std::unique_ptr<HttpRequestEntry>> _entries;  // every entry ever made
  engine::WorkerThreads _workers{MAX_REQUEST_COUNT};
};

}  // namespace sprout
