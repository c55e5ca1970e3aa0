#pragma once

#include <cstddef>
#include <string>

namespace sprout::engine {

// Files written without a flush of their own that a later record will claim. Before writing the
// record, its writer flushes exactly these and their folders, rather than the whole file system
// with whatever other programs left unwritten there. Every writer that skips its flush (downloads,
// unpacks, atomic writes without `durable`) notes what it wrote. Any thread.
class WrittenFiles {
 public:
  static void Note(const std::string& path);
  // Starts writing the file's dirty pages back without waiting, so the flush finds little left.
  static void StartWriteback(int fd);
  // Every noted file and folder reaches the disk (on a journaling file system that orders data
  // before metadata), and the notes are forgotten; a file removed since it was noted is skipped.
  // False with error when a flush fails (the notes then stay).
  static bool FlushNoted(std::string& error);
  static size_t Pending();
};

}  // namespace sprout::engine
