/*
 * Collects work posted from other threads and runs it on whichever thread calls Drain, in posting
 * order, logging standard exceptions so the rest still runs.
 */
#include "engine/MainThreadQueue.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace sprout::engine {

MainThreadQueue& MainThreadQueue::Instance() {
  static MainThreadQueue queue;
  return queue;
}

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

size_t MainThreadQueue::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping frees the lock while work runs, so work may itself call Post.
    batch.swap(pending_);
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& e) {
      LogException(std::string("main-thread work failed: ") + e.what());
    }
  }
  return batch.size();
}

size_t MainThreadQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace sprout::engine
