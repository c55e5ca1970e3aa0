#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/WebRequest.h"

namespace sprout::engine::testing {

// Advances requests the way a tool without a frame loop does.
inline bool StepUntilDone(WebRequest& request, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
    WebRequests::Step();
    if (!request.IsDone()) WebRequests::Wait(std::chrono::milliseconds(10));
  }
  return request.IsDone();
}

// The file names in a folder, sorted: temporaries left behind show up here.
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps a server's handler waiting until opened (or 10 s have passed).
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class QuietLog {
 public:
  QuietLog() { Log::Instance().SetStderr(false); }
  ~QuietLog() { Log::Instance().SetStderr(true); }
};

}  // namespace sprout::engine::testing
