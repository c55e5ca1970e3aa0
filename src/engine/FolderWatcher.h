#pragma once

#include <chrono>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sprout::engine {

// Watches a folder and everything below it (folders made later too) for files written, renamed
// into place or deleted, and hands them over a burst at a time: a burst ends once no change has
// come for `quiet`, or `longest` after its first change, so an editor's write-then-rename or a
// checkout of many files arrives as one set. Nothing runs in the background: Poll reads what the
// kernel queued, on the calling thread, without waiting.
class FolderWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  struct Timing {
    std::chrono::milliseconds quiet{50};
    std::chrono::milliseconds longest{1000};
  };

  // Error() tells why when the folder cannot be watched.
  explicit FolderWatcher(const std::string& folder, Timing timing);
  explicit FolderWatcher(const std::string& folder) : FolderWatcher(folder, Timing{}) {}
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool Ok() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  const std::string& Folder() const { return folder_; }

  // The absolute paths of the files changed in a burst that has ended (sorted, each once);
  // empty while none has.
  std::vector<std::string> Poll(Clock::time_point now = Clock::now());

 private:
  // Watches `folder` and the folders below it; the files already there go to `files`.
  void WatchTree(const std::string& folder, std::vector<std::string>* files);
  // Watches a folder that appeared (or everything, after lost events) and takes its files as changed.
  void TakeTree(const std::string& folder, Clock::time_point now);
  void Forget(const std::string& folder);
  void Changed(const std::string& path, Clock::time_point now);
  void ReadEvents(Clock::time_point now);

  std::string folder_;
  Timing timing_;
  int fd_ = -1;
  std::string error_;
  std::unordered_map<int, std::string> folders_;  // watch descriptor -> folder path
  std::set<std::string> pending_;
  Clock::time_point first_{}, last_{};
};

}  // namespace sprout::engine
