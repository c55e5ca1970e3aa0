#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sprout::engine {

// Work that worker threads hand to the main thread; the frame loop drains it once per frame.
class MainThreadQueue {
 public:
  static MainThreadQueue& Instance();

  void Post(std::function<void()> work);
  // Runs everything posted before the call; work posted while draining waits for the next drain.
  // Returns how many items ran.
  size_t Drain();
  size_t Pending() const;

  // The thread that drains is the main thread; set at start-up (and by tests).
  void BindToCurrentThread() { mainThread_ = std::this_thread::get_id(); }
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

 private:
  MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  std::thread::id mainThread_;
};

}  // namespace sprout::engine
