/*
 * Reads a regular file into a vector sized from fstat, using plain POSIX calls.
 */
#include "engine/assets/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprout::engine {

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::vector<uint8_t>> out;
  // Checking the open descriptor, not the path, ties type and size to the file being read.
  // Directories and devices give none.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t done = 0;
    // read() may return fewer bytes than asked for, so the loop goes on from `done`; a signal
    // (EINTR) just repeats the call.
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // A file that shrank while read gives what it still held.
    bytes.resize(done);
    out = std::move(bytes);
  }
  close(fd);
  return out;
}

}  // namespace sprout::engine
