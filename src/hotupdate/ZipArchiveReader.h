#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sprout {

// An archive that cannot be opened or read, an entry whose CRC-32 does not match, or a file that
// cannot be written.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Walks the entries of one archive in order and unpacks them one at a time under a destination
// folder. Closes the archive when destroyed.
class ZipArchiveReader {
 public:
  // destination ends with '/'; an empty password reads unencrypted entries only. Refuses (ZipError)
  // an archive whose entries declare more bytes in all than the build setting allows or than the
  // destination's free space, before anything is written.
  ZipArchiveReader(const std::string& zipedFile, std::string destination, std::string password);
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  bool HasEntry() const { return hasEntry_; }
  // The relative paths the file entries will be written to, in order; the walk starts over after.
  std::vector<std::string> FilePaths();
  // Unpacks the current entry (folders, overwrite rule, CRC check) and moves to the next one.
  // Returns the entry's uncompressed size.
  uint64_t UnpackCurrent(bool overWrite);

  // Folder part with its '/' and last part of an entry name, or false when the name would land
  // outside the destination (rooted, a drive letter, a ".." part, a NUL byte).
  static bool SplitEntryName(std::string name, std::string& dir, std::string& file);

 private:
  using Sink = std::function<void(const void* data, size_t size)>;

  void Advance(int status);
  template <typename Visit>
  void ForEachEntry(Visit visit);
  uint64_t DeclaredTotal();
  void RefuseOversizeTotal();
  void WriteEntryData(const std::string& path, const unz_file_info64& info);
  void CopyPlain(const std::string& path, const Sink& write);
  void CopyDecrypted(const std::string& path, const unz_file_info64& info, const Sink& write);

  void* archive_ = nullptr;
  std::string zipedFile_;
  std::string destination_;
  std::string password_;
  bool hasEntry_ = false;
};

// The unpack destination: '\' turned to '/', "" meaning the current folder, ending in '/'.
std::string NormaliseUnzipPath(std::string path);

}  // namespace sprout
