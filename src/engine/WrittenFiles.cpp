#include "engine/WrittenFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_set>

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

// ENOENT: removed since it was noted, nothing left to keep.
bool Flush(const std::string& path, int flags, std::string& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool flushed = ::fsync(fd) == 0;
  if (!flushed) error = "cannot flush " + path + ": " + std::strerror(errno);
  ::close(fd);
  return flushed;
}

}  // namespace

void WrittenFiles::Note(const std::string& path) {
  Notes& notes = TheNotes();
  std::lock_guard lock(notes.mutex);
  notes.paths.insert(path);
}

void WrittenFiles::StartWriteback(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool WrittenFiles::FlushNoted(std::string& error) {
  Notes& notes = TheNotes();
  std::unordered_set<std::string> paths;
  {
    std::lock_guard lock(notes.mutex);
    paths.swap(notes.paths);
  }
  std::set<std::string> folders;
  bool ok = true;
  for (const std::string& path : paths) {
    if (!ok) break;
    ok = Flush(path, O_RDONLY, error);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    folders.insert(folder.empty() ? "." : folder);
  }
  // A new name is only durable once its folder is.
  for (const std::string& folder : folders) {
    if (!ok) break;
    ok = Flush(folder, O_RDONLY | O_DIRECTORY, error);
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
