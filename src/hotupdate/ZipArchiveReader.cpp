/*
 * Unpacks a zip one entry at a time into a destination folder through minizip. The constructor
 * opens the archive, stands on the first entry and refuses an archive whose declared sizes exceed
 * the limit or the free space. UnpackCurrent then vets the entry's name, passes its data to
 * WriteEntryData and steps on. WriteEntryData supplies a sink that counts and, while a Recording
 * is active, hashes; CopyPlain or CopyDecrypted feeds it. The methods that walk or read entries
 * share minizip's single current-entry position, so their order matters.
 */
#include "hotupdate/ZipArchiveReader.h"

#include <minizip/unzip.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <array>
#include <vector>

#include "core/BuildSettings.h"
#include "diagnostics/Logger.h"
#include "engine/CrashPoint.h"
#include "engine/Digest.h"
#include "engine/WrittenFiles.h"
#include "hotupdate/TraditionalZipCipher.h"
#include "hotupdate/UnpackedDigests.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuffer = 2048;
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr uint64_t kWritebackStep = 2 * 1024 * 1024;
constexpr unsigned kMadeByUnix = 3;

unzFile Handle(void* archive) { return static_cast<unzFile>(archive); }

constexpr unsigned long kEncryptedFlag = 1;
constexpr unsigned long kDataDescriptorFlag = 8;

// Closes the entry opened for reading on every way out; Close() reports the CRC verdict.
class CurrentEntry {
 public:
  explicit CurrentEntry(void* archive) : archive_(archive) {}
  ~CurrentEntry() {
    if (archive_) unzCloseCurrentFile(Handle(archive_));
  }
  int Close() { return unzCloseCurrentFile(Handle(std::exchange(archive_, nullptr))); }

 private:
  void* archive_;
};

// The high byte of version names the system that made the entry; for Unix the upper 16 bits of
// external_fa are the file mode. 0xA1FF0000 gives mode 0xA1FF, whose type bits 0xA000 mark a link.
bool IsSymbolicLink(const unz_file_info64& info) {
  return (info.version >> 8) == kMadeByUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// The nearest folder that exists on the way to the destination: where the bytes will land.
fs::path ExistingFolderOf(fs::path folder) {
  std::error_code ec;
  while (!folder.empty() && !fs::is_directory(folder, ec)) {
    // A root is its own parent, so without this an unreadable root would loop forever.
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return folder.empty() ? fs::current_path() : folder;
}

}  // namespace

std::string NormaliseUnzipPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) path = fs::current_path().string();
  if (path.back() != '/') path.push_back('/');
  return path;
}

ZipArchiveReader::ZipArchiveReader(const std::string& zipedFile, std::string destination, std::string password)
    : zipedFile_(zipedFile), destination_(std::move(destination)), password_(std::move(password)) {
  archive_ = unzOpen64(zipedFile.c_str());
  if (!archive_) throw ZipError("cannot open zip archive " + zipedFile);
  const int first = unzGoToFirstFile(Handle(archive_));
  if (first != UNZ_OK && first != UNZ_END_OF_LIST_OF_FILE) {
    unzClose(Handle(archive_));  // the destructor does not run for a constructor that throws
    throw ZipError("cannot read the entries of " + zipedFile);
  }
  // first is one of the two statuses Advance takes without throwing, so the open handle cannot
  // leak here.
  Advance(first);
  try {
    RefuseOversizeTotal();
  } catch (...) {
    unzClose(Handle(archive_));
    throw;
  }
}

template <typename Visit>
void ZipArchiveReader::ForEachEntry(Visit visit) {
  for (int status = unzGoToFirstFile(Handle(archive_)); status != UNZ_END_OF_LIST_OF_FILE;
       status = unzGoToNextFile(Handle(archive_))) {
    unz_file_info64 info{};
    if (status != UNZ_OK || unzGetCurrentFileInfo64(Handle(archive_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw ZipError("cannot read the entries of " + zipedFile_);
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(Handle(archive_), &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
      throw ZipError("cannot read the entries of " + zipedFile_);
    visit(info, name);
  }
  // Back to the first entry: a listing in the middle of an unpack makes the unpack start over.
  Advance(unzGoToFirstFile(Handle(archive_)));
}

uint64_t ZipArchiveReader::DeclaredTotal() {
  uint64_t total = 0;
  ForEachEntry([&](const unz_file_info64& info, const std::string&) {
    // Saturates instead of wrapping: UINT64_MAX - 5 plus 10 stays at UINT64_MAX rather than
    // becoming 4, which would slip under the limit.
    total = info.uncompressed_size > UINT64_MAX - total ? UINT64_MAX : total + info.uncompressed_size;
  });
  return total;
}

std::vector<std::string> ZipArchiveReader::FilePaths() {
  std::vector<std::string> paths;
  ForEachEntry([&](const unz_file_info64& info, const std::string& name) {
    std::string dir, file;
    if (!IsSymbolicLink(info) && SplitEntryName(name, dir, file) && !file.empty()) paths.push_back(dir + file);
  });
  return paths;
}

void ZipArchiveReader::RefuseOversizeTotal() {
  const uint64_t total = DeclaredTotal();
  const uint64_t cap = BuildSettings::Current().max_zip_total_bytes;
  if (total > cap) {
    throw ZipError(zipedFile_ + " declares " + std::to_string(total) + " bytes, above the limit of " +
                   std::to_string(cap));
  }
  std::error_code ec;
  const fs::space_info space = fs::space(ExistingFolderOf(destination_), ec);
  // When the free space cannot be read, ec is set and this check is passed over; the configured
  // cap has already applied.
  if (!ec && total > space.available) {
    throw ZipError(zipedFile_ + " declares " + std::to_string(total) + " bytes, more than the " +
                   std::to_string(space.available) + " bytes free");
  }
}

ZipArchiveReader::~ZipArchiveReader() {
  if (archive_) unzClose(Handle(archive_));
}

void ZipArchiveReader::Advance(int status) {
  if (status == UNZ_END_OF_LIST_OF_FILE) {
    hasEntry_ = false;
    return;
  }
  if (status != UNZ_OK) throw ZipError("cannot read the entries of " + zipedFile_);
  hasEntry_ = true;
}

// "ui\icons\a.png" gives dir "ui/icons/" and file "a.png"; "ui/" gives an empty file, which marks
// a folder. On false, dir and file stay as they were.
bool ZipArchiveReader::SplitEntryName(std::string name, std::string& dir, std::string& file) {
  // The system calls would stop at a NUL and open a shorter name than the one checked.
  if (name.find('\0') != std::string::npos) return false;
  // Done before the checks below, so "..\x" is caught like "../x".
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.front() == '/') return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    // Compares whole parts, so ".." is refused but "a..b" passes.
    if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const size_t lastSlash = name.rfind('/');
  dir = lastSlash == std::string::npos ? "" : name.substr(0, lastSlash + 1);
  file = lastSlash == std::string::npos ? name : name.substr(lastSlash + 1);
  return true;
}

// Needs a current entry. The declared size is returned for skipped entries too, so the results of
// a full unpack add up to DeclaredTotal(). A throw while writing leaves the position on the failed
// entry.
uint64_t ZipArchiveReader::UnpackCurrent(bool overWrite) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(Handle(archive_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    throw ZipError("cannot read an entry of " + zipedFile_);
  }
  std::string name(info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(Handle(archive_), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                              nullptr, 0) != UNZ_OK) {
    throw ZipError("cannot read an entry of " + zipedFile_);
  }
  std::string dir, file;
  if (IsSymbolicLink(info) || !SplitEntryName(name, dir, file)) {
    Logger::LogError("zip entry skipped, it would land outside " + destination_ + ": " + name);
  } else {
    fs::create_directories(destination_ + dir);
    const std::string target = destination_ + dir + file;
    if (!file.empty() && (overWrite || !fs::exists(target))) WriteEntryData(target, info);
  }
  Advance(unzGoToNextFile(Handle(archive_)));
  return info.uncompressed_size;
}

// The entry goes to a temporary beside its target and replaces it only once its CRC-32 checks, so
// a failing entry never empties a good file. The temporary has the atomic-write form, which a
// start sweeps away when a kill leaves one behind.
void ZipArchiveReader::WriteEntryData(const std::string& path, const unz_file_info64& info) {
  std::string temp = path + ".tmpXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw ZipError("cannot write " + path + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(::fdopen(fd, "wb"), &std::fclose);
  // The catch further down does not cover this point, and a failed fdopen leaves fd open, so fd
  // and the temporary are cleaned up by hand.
  if (!out) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw ZipError("cannot write " + path);
  }
  ::fchmod(fd, 0644);
  // Entries are copied 2 KiB at a time; the disk sees them a buffer at a time.
  std::setvbuf(out.get(), nullptr, _IOFBF, kWriteBuffer);
  uint64_t written = 0, startedWriteback = 0;
  std::optional<engine::Digest> hasher;
  if (UnpackedDigests::Recording::Active()) hasher.emplace(engine::DigestKind::Md5);
  const auto write = [&](const void* data, size_t size) {
    written += size;
    // The declared size bounds what an entry may write, whatever its compressed data says.
    if (written > info.uncompressed_size) {
      throw ZipError("entry " + path + " of " + zipedFile_ + " writes more than its declared " +
                     std::to_string(info.uncompressed_size) + " bytes");
    }
    if (std::fwrite(data, 1, size, out.get()) != size) throw ZipError("cannot write " + path);
    if (hasher) hasher->Update(data, size);
    // The list that will claim this file waits for its bytes on the disk: the disk starts on them
    // while the rest unpacks rather than all at once at that wait.
    if (written - startedWriteback >= kWritebackStep) {
      // StartWriteback works on the descriptor, which has not seen what stdio still buffers.
      if (std::fflush(out.get()) != 0) throw ZipError("cannot write " + path);
      engine::WrittenFiles::StartWriteback(fd);
      startedWriteback = written;
    }
  };
  try {
    if (info.flag & kEncryptedFlag) {
      CopyDecrypted(path, info, write);
    } else {
      CopyPlain(path, write);
    }
    // The zip library checks the CRC-32 only of an entry read to its declared end: a stream that
    // ends early would pass unchecked.
    if (written != info.uncompressed_size) {
      throw ZipError("entry " + path + " of " + zipedFile_ + " ends after " + std::to_string(written) +
                     " of its declared " + std::to_string(info.uncompressed_size) + " bytes");
    }
    // fclose writes out the last buffer, so a full disk may show up only here, before the rename.
    // release() keeps the catch block from closing the stream again.
    if (std::fclose(out.release()) != 0) throw ZipError("cannot write " + path);
    // The temporary is in the target's own folder, so the rename stays on one file system and
    // swaps the file in one step.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      throw ZipError("cannot replace " + path + ": " + std::strerror(errno));
    }
    engine::WrittenFiles::Note(path);
    // Comes after the rename, since Remember stats the file under its final name.
    if (hasher) UnpackedDigests::Remember(path, hasher->FinalHex(engine::HexCase::Upper));
  } catch (...) {
    out.reset();
    ::unlink(temp.c_str());
    throw;
  }
  engine::CrashPoint("unpack-entry");
}

void ZipArchiveReader::CopyPlain(const std::string& path, const Sink& write) {
  if (unzOpenCurrentFile(Handle(archive_)) != UNZ_OK) throw ZipError("cannot read entry " + path + " of " + zipedFile_);
  CurrentEntry entry(archive_);
  char buffer[kCopyBuffer];
  for (;;) {
    const int got = unzReadCurrentFile(Handle(archive_), buffer, sizeof buffer);
    if (got < 0) throw ZipError("corrupt data in entry " + path + " of " + zipedFile_);
    if (got == 0) break;
    write(buffer, static_cast<size_t>(got));
  }
  // minizip compares the CRC-32 on close, so a mismatch shows up only after all data went to the
  // sink; WriteEntryData then drops the temporary.
  if (entry.Close() == UNZ_CRCERROR) throw ZipError("CRC-32 mismatch in entry " + path + " of " + zipedFile_);
}

// minizip hands over the entry's raw bytes; the cipher, inflate and CRC check happen here.
void ZipArchiveReader::CopyDecrypted(const std::string& path, const unz_file_info64& info, const Sink& write) {
  if (password_.empty()) throw ZipError("entry " + path + " of " + zipedFile_ + " is encrypted: a password is needed");
  int method = 0;
  int level = 0;
  // The last argument asks for raw data, so inflating is left to this code: method 0 is stored,
  // Z_DEFLATED is deflated, and others are refused.
  if (unzOpenCurrentFile2(Handle(archive_), &method, &level, 1) != UNZ_OK || (method != 0 && method != Z_DEFLATED)) {
    throw ZipError("cannot read entry " + path + " of " + zipedFile_);
  }
  CurrentEntry entry(archive_);
  const auto readRaw = [&](uint8_t* into, size_t size) {
    const int got = unzReadCurrentFile(Handle(archive_), into, static_cast<unsigned>(size));
    if (got < 0) throw ZipError("corrupt data in entry " + path + " of " + zipedFile_);
    return static_cast<size_t>(got);
  };
  TraditionalZipCipher cipher(password_);
  std::array<uint8_t, TraditionalZipCipher::kHeaderSize> header{};
  if (readRaw(header.data(), header.size()) != header.size()) throw ZipError("entry " + path + " is cut short");
  // With a data descriptor the check byte comes from the time stamp, else from the CRC.
  const uint8_t check = (info.flag & kDataDescriptorFlag) ? static_cast<uint8_t>(info.dosDate >> 8)
                                                          : static_cast<uint8_t>(info.crc >> 24);
  // Without a data descriptor, a CRC of 0x1A2B3C4D gives the check byte 0x1A. One byte lets about
  // 1 in 256 wrong passwords through; the CRC comparison at the end is there for those. The call
  // also moves the cipher's keys past the header, so it must precede Decrypt.
  if (!cipher.AcceptHeader(header, check)) throw ZipError("wrong password for entry " + path + " of " + zipedFile_);

  z_stream zs{};
  // Negative window bits select a bare deflate stream, since zip entries carry no zlib header.
  if (method == Z_DEFLATED && inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw ZipError("inflate set-up failed");
  // zs lives on the stack; the pointer is there so that inflateEnd runs on every way out. It is
  // null for stored entries, which have no inflate state.
  std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(method == Z_DEFLATED ? &zs : nullptr, &inflateEnd);
  uLong crc = crc32(0L, nullptr, 0);
  // Stored data has no end marker, so it counts as ended from the start; WriteEntryData's size
  // check finds a short one.
  bool ended = method != Z_DEFLATED;
  uint8_t raw[kCopyBuffer];
  uint8_t plain[kCopyBuffer];
  for (size_t got; (got = readRaw(raw, sizeof raw)) > 0;) {
    // The key stream depends on all bytes before, so blocks must be decrypted once and in order.
    cipher.Decrypt(std::span<uint8_t>(raw, got));
    if (method != Z_DEFLATED) {
      crc = crc32(crc, raw, static_cast<uInt>(got));
      write(raw, got);
      continue;
    }
    zs.next_in = raw;
    zs.avail_in = static_cast<uInt>(got);
    // Output that fills the buffer may leave more behind even when all input is taken.
    do {
      zs.next_out = plain;
      zs.avail_out = sizeof plain;
      const int rc = inflate(&zs, Z_NO_FLUSH);
      // Z_BUF_ERROR means no progress was possible, as when the previous pass exactly filled the
      // buffer with nothing left; more input may follow.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        throw ZipError("corrupt data in entry " + path + " of " + zipedFile_);
      }
      // A block inflating to 5000 bytes takes three passes of 2048, 2048 and 904; the last leaves
      // room in the buffer and ends the loop.
      const size_t made = sizeof plain - zs.avail_out;
      crc = crc32(crc, plain, static_cast<uInt>(made));
      write(plain, made);
      ended = rc == Z_STREAM_END;
    } while (!ended && zs.avail_out == 0);
  }
  if (!ended) throw ZipError("entry " + path + " of " + zipedFile_ + " is cut short");
  // The result is ignored because a raw read gives minizip no plain bytes to check.
  entry.Close();
  if (crc != info.crc) throw ZipError("CRC-32 mismatch in entry " + path + " of " + zipedFile_);
}

}  // namespace sprout
