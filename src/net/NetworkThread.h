#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <atomic>
#include <functional>
#include <thread>

namespace sprout {

// The HTTP client library's I/O thread: every WebSocket runs its network work here and hands its
// events to the main thread.
class NetworkThread {
 public:
  static NetworkThread& Instance();
  // Runs `work` on the thread; dropped once the thread has shut down at exit.
  static void Post(std::function<void()> work);
  boost::asio::io_context& Context() { return context_; }

 private:
  NetworkThread();
  ~NetworkThread();

  static inline std::atomic<bool> shutDown_{false};
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace sprout
