/*
 * Reports changed files below a folder by way of Linux inotify, which watches single folders and
 * not trees, so a watch is kept for each folder found. Poll drains the kernel's queue through
 * ReadEvents, which maps each event's watch descriptor back to a path and gathers the changed
 * files in pending_. The set is handed over and emptied once the burst's timing says it has ended.
 */
#include "engine/FolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sprout::engine {

namespace fs = std::filesystem;

namespace {

// Written and closed, renamed in or out, deleted; a folder made inside is watched in turn.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_ONLYDIR;

}  // namespace

FolderWatcher::FolderWatcher(const std::string& folder, Timing timing) : timing_(timing) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(folder), ec);
  if (ec || !fs::is_directory(root, ec)) {
    error_ = "no folder at " + folder;
    return;
  }
  folder_ = root.string();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    error_ = std::string("cannot watch files: ") + std::strerror(errno);
    return;
  }
  // No file list is passed: what is already there at the start is not a change.
  WatchTree(folder_, nullptr);
  if (folders_.empty()) {
    error_ = "cannot watch " + folder_ + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
  }
}

FolderWatcher::~FolderWatcher() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatcher::WatchTree(const std::string& folder, std::vector<std::string>* files) {
  auto watch = [this](const std::string& path) {
    // The kernel returns the same descriptor for a folder it already watches, so taking a tree
    // again only refreshes the stored path.
    int wd = inotify_add_watch(fd_, path.c_str(), kEvents);
    if (wd >= 0) folders_[wd] = path;
  };
  // The watch comes before the listing, so a file made in between is seen by one or both; pending_
  // is a set and merges the two.
  watch(folder);
  std::error_code ec;
  // Files already inside a folder that just appeared were written before its watch existed.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec))
      watch(it->path().string());
    else if (files && it->is_regular_file(ec))
      files->push_back(it->path().string());
  }
}

void FolderWatcher::TakeTree(const std::string& folder, Clock::time_point now) {
  std::vector<std::string> files;
  WatchTree(folder, &files);
  for (const auto& file : files) Changed(file, now);
}

void FolderWatcher::Forget(const std::string& folder) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    const std::string& path = it->second;
    // The added slash keeps a sibling: forgetting "/a/b" drops "/a/b/c" but leaves "/a/bc".
    if (path == folder || path.starts_with(folder + "/")) {
      inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void FolderWatcher::Changed(const std::string& path, Clock::time_point now) {
  if (pending_.empty()) first_ = now;
  pending_.insert(path);
  last_ = now;
}

void FolderWatcher::ReadEvents(Clock::time_point now) {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t length = read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: nothing more queued
    for (char* p = buffer; p < buffer + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        TakeTree(folder_, now);  // changes were lost: take everything as changed
        continue;
      }
      if (event->mask & IN_IGNORED) {
        // The kernel has dropped this watch, as it does when the folder is deleted.
        folders_.erase(event->wd);
        continue;
      }
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end() || event->len == 0) continue;
      std::string path = folder->second + "/" + event->name;
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO))
          TakeTree(path, now);
        else if (event->mask & IN_MOVED_FROM)
          Forget(path);
        continue;
      }
      if (event->mask & IN_CREATE) continue;  // its IN_CLOSE_WRITE follows
      Changed(path, now);
    }
  }
}

std::vector<std::string> FolderWatcher::Poll(Clock::time_point now) {
  if (fd_ < 0) return {};
  ReadEvents(now);
  // With quiet 50 ms and longest 1000 ms, changes at 0 and 40 ms are handed over from 90 ms on; if
  // they keep coming every 40 ms, the burst is cut at 1000 ms.
  if (pending_.empty() || (now - last_ < timing_.quiet && now - first_ < timing_.longest)) return {};
  std::vector<std::string> burst(pending_.begin(), pending_.end());
  pending_.clear();
  return burst;
}

}  // namespace sprout::engine
