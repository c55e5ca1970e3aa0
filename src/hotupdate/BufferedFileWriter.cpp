/*
 * Collects small writes in one buffer and hands them to the file descriptor together. The first
 * failure is kept in error_; until the next Open, Write then refuses data, and Close still
 * releases the descriptor but returns false.
 */
#include "hotupdate/BufferedFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sprout {

BufferedFileWriter::BufferedFileWriter(size_t bufferBytes) : buffer_(bufferBytes ? bufferBytes : 1) {}

// Bytes still buffered are dropped here: call Close first to write them out.
BufferedFileWriter::~BufferedFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool BufferedFileWriter::Open(const std::string& path) {
  if (fd_ >= 0) Close();
  path_ = path;
  used_ = 0;
  error_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = "cannot write " + path + ": " + std::strerror(errno);
  return fd_ >= 0;
}

bool BufferedFileWriter::Write(const char* data, size_t size) {
  if (fd_ < 0 || !error_.empty()) return false;
  // With an 8-byte buffer holding 6, a piece of 3 flushes the 6 and is then buffered, while a
  // piece of 8 is written directly after the flush, which keeps the bytes in order.
  if (used_ + size > buffer_.size()) {
    if (!Flush()) return false;
    // A piece as large as the buffer gains nothing from a copy.
    if (size >= buffer_.size()) return WriteThrough(data, size);
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return true;
}

bool BufferedFileWriter::Close() {
  if (fd_ < 0) return false;
  bool ok = error_.empty() && Flush();
  if (::close(fd_) != 0 && ok) {
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    ok = false;
  }
  fd_ = -1;
  return ok;
}

bool BufferedFileWriter::Flush() {
  const size_t pending = std::exchange(used_, 0);
  return WriteThrough(buffer_.data(), pending);
}

bool BufferedFileWriter::WriteThrough(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as a full disk.
    if (n <= 0) {
      error_ = "cannot write " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace sprout
