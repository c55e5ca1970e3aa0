#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sprout {

// Writes a file from many small pieces through one large buffer, so that each system call carries
// a buffer's worth. (An ofstream hands any piece of 1 KiB or more straight to the kernel, however
// large a buffer it was given.) One thread at a time.
class BufferedFileWriter {
 public:
  explicit BufferedFileWriter(size_t bufferBytes);
  ~BufferedFileWriter();
  BufferedFileWriter(const BufferedFileWriter&) = delete;
  BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

  // Creates or truncates the file; false (see Error) when it cannot.
  bool Open(const std::string& path);
  bool Write(const char* data, size_t size);
  // Writes what is buffered and closes; false when this or any earlier write failed.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  bool Flush();
  bool WriteThrough(const char* data, size_t size);

  std::string path_;
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t used_ = 0;
  std::string error_;
};

}  // namespace sprout
