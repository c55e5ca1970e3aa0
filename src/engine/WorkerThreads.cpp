/*
 * Feeds posted work to a fixed set of threads through one queue, with mutex_ guarding both the
 * queue and the stop flag.
 */
#include "engine/WorkerThreads.h"

namespace sprout::engine {

WorkerThreads::WorkerThreads(size_t count) {
  threads_.reserve(count);
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerThreads::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerThreads::Run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the lock released, so other threads can post and take work meanwhile.
    work();
  }
}

}  // namespace sprout::engine
