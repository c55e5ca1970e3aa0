#include "engine/WrittenFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace sprout::engine {

namespace {

struct Notes {
  std::mutex mutex;
  std::unordered_set<std::string> paths;
};

Notes& TheNotes() {
  static Notes* notes = new Notes;  // writers on other threads may note during exit
  return *notes;
}

// The barrier's folder fsyncs commit the file system's journal; one holding a whole batch of new
// files takes a quarter of a second to commit. Committed now and then while the files land, it
// leaves the barrier only the last few.
constexpr auto kCommitAheadEvery = std::chrono::milliseconds(25);

void CommitAhead(int fd) {
  using Clock = std::chrono::steady_clock;
  static std::atomic<bool> committing{false};
  static std::atomic<Clock::rep> last{0};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now - last.load() < std::chrono::duration_cast<Clock::duration>(kCommitAheadEvery).count()) return;
  if (committing.exchange(true)) return;
  // Only a head start: the barrier still flushes every noted file and folder.
  ::fsync(fd);
  last = Clock::now().time_since_epoch().count();
  committing = false;
}

constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// A file's data is written and waited for; a folder is fsynced. ENOENT: removed since it was
// noted, nothing left to keep.
bool Flush(const std::string& path, bool folder, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool flushed = (folder ? ::fsync(fd) : ::sync_file_range(fd, 0, 0, kWriteAndWait)) == 0;
  if (!flushed) error = "cannot flush " + path + ": " + std::strerror(errno);
  ::close(fd);
  return flushed;
}

// One wait after another is a round of system calls per file: a large batch waits on a few threads.
bool FlushFiles(const std::vector<const std::string*>& files, std::string& error) {
  constexpr size_t kMaxThreads = 4;
  constexpr size_t kFilesPerThread = 256;
  const size_t threads = std::clamp<size_t>(files.size() / kFilesPerThread, 1, kMaxThreads);
  std::vector<std::string> errors(threads);
  std::vector<char> flushed(threads, 1);
  auto share = [&](size_t first) {
    for (size_t i = first; i < files.size() && flushed[first]; i += threads)
      flushed[first] = Flush(*files[i], /*folder=*/false, errors[first]);
  };
  {
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(share, t);
    share(0);
  }
  for (size_t t = 0; t < threads; ++t) {
    if (!flushed[t]) {
      error = errors[t];
      return false;
    }
  }
  return true;
}

}  // namespace

void WrittenFiles::Note(const std::string& path) {
  Notes& notes = TheNotes();
  std::lock_guard lock(notes.mutex);
  notes.paths.insert(path);
}

void WrittenFiles::StartWriteback(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  CommitAhead(fd);
}

bool WrittenFiles::FlushNoted(std::string& error) {
  Notes& notes = TheNotes();
  std::unordered_set<std::string> paths;
  {
    std::lock_guard lock(notes.mutex);
    paths.swap(notes.paths);
  }
  std::set<std::string> folders;
  std::vector<const std::string*> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    files.push_back(&path);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    folders.insert(folder.empty() ? "." : folder);
  }
  bool ok = FlushFiles(files, error);
  // The data is on disk but not yet the files' sizes, extents and names. The file systems the
  // client runs on (ext4, f2fs) keep one journal: the folders' fsyncs commit it, and with it the
  // metadata of every file above, at the cost of one device flush instead of one per file.
  for (const std::string& folder : folders) {
    if (!ok) break;
    ok = Flush(folder, /*folder=*/true, error);
  }
  if (!ok) {
    std::lock_guard lock(notes.mutex);
    notes.paths.merge(paths);
  }
  return ok;
}

size_t WrittenFiles::Pending() {
  Notes& notes = TheNotes();
  std::lock_guard lock(notes.mutex);
  return notes.paths.size();
}

}  // namespace sprout::engine
