#pragma once

#include <deque>
#include <memory>

namespace sprout::engine {

struct HttpTransfer;

// Requests that share a lane run at most `limit` at a time; the rest wait on the network thread,
// which starts the next one the moment a running one ends instead of waiting for the main thread
// to notice the end and send another.
class TransferLane {
 public:
  static std::shared_ptr<TransferLane> Create(int limit) { return std::make_shared<TransferLane>(limit); }
  explicit TransferLane(int limit) : limit_(limit < 1 ? 1 : limit) {}

  int Limit() const { return limit_; }

 private:
  friend class HttpTransfers;

  const int limit_;
  // Network thread only.
  int running_ = 0;
  std::deque<std::shared_ptr<HttpTransfer>> waiting_;
};

}  // namespace sprout::engine
