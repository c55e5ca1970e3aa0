/*
 * Writes the bytes to a uniquely named sibling file, flushes it and renames it over the target.
 */
#include "hotupdate/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace sprout {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw std::system_error(error, std::generic_category(), what + " " + path);
}

std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep concurrent writers of one path off each other's temporary file.
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string temporary = TemporaryNameFor(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create", temporary, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlink may overwrite errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      Fail("cannot write", temporary, error);
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    done += static_cast<size_t>(n);
  }
  // The flush must precede the rename, or a crash could leave the new name on incomplete data.
  // close runs even after a failed fsync, so the descriptor is released.
  const int syncError = ::fsync(fd) == 0 ? 0 : errno;
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (syncError != 0 || closeError != 0) {
    const int error = syncError != 0 ? syncError : closeError;
    ::unlink(temporary.c_str());
    Fail("cannot flush", temporary, error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail("cannot replace", path, error);
  }
}

}  // namespace sprout
