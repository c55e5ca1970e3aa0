#include "hotupdate/ZipArchiveReader.h"

#include <minizip/unzip.h>
#include <zlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <array>
#include <vector>

#include "diagnostics/Logger.h"
#include "hotupdate/TraditionalZipCipher.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuffer = 2048;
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

bool IsSymbolicLink(const unz_file_info64& info) {
  return (info.version >> 8) == kMadeByUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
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
  Advance(first);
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

bool ZipArchiveReader::SplitEntryName(std::string name, std::string& dir, std::string& file) {
  if (name.find('\0') != std::string::npos) return false;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!name.empty() && name.front() == '/') return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const size_t lastSlash = name.rfind('/');
  dir = lastSlash == std::string::npos ? "" : name.substr(0, lastSlash + 1);
  file = lastSlash == std::string::npos ? name : name.substr(lastSlash + 1);
  return true;
}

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

void ZipArchiveReader::WriteEntryData(const std::string& path, const unz_file_info64& info) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) throw ZipError("cannot write " + path);
  const auto write = [&](const void* data, size_t size) {
    if (std::fwrite(data, 1, size, out.get()) != size) throw ZipError("cannot write " + path);
  };
  if (info.flag & kEncryptedFlag) {
    CopyDecrypted(path, info, write);
  } else {
    CopyPlain(path, write);
  }
  if (std::fclose(out.release()) != 0) throw ZipError("cannot write " + path);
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
  if (entry.Close() == UNZ_CRCERROR) throw ZipError("CRC-32 mismatch in entry " + path + " of " + zipedFile_);
}

// minizip hands over the entry's raw bytes; the cipher, inflate and CRC check happen here.
void ZipArchiveReader::CopyDecrypted(const std::string& path, const unz_file_info64& info, const Sink& write) {
  if (password_.empty()) throw ZipError("entry " + path + " of " + zipedFile_ + " is encrypted: a password is needed");
  int method = 0;
  int level = 0;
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
  if (!cipher.AcceptHeader(header, check)) throw ZipError("wrong password for entry " + path + " of " + zipedFile_);

  z_stream zs{};
  if (method == Z_DEFLATED && inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw ZipError("inflate set-up failed");
  std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(method == Z_DEFLATED ? &zs : nullptr, &inflateEnd);
  uLong crc = crc32(0L, nullptr, 0);
  bool ended = method != Z_DEFLATED;
  uint8_t raw[kCopyBuffer];
  uint8_t plain[kCopyBuffer];
  for (size_t got; (got = readRaw(raw, sizeof raw)) > 0;) {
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
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        throw ZipError("corrupt data in entry " + path + " of " + zipedFile_);
      }
      const size_t made = sizeof plain - zs.avail_out;
      crc = crc32(crc, plain, static_cast<uInt>(made));
      write(plain, made);
      ended = rc == Z_STREAM_END;
    } while (!ended && zs.avail_out == 0);
  }
  if (!ended) throw ZipError("entry " + path + " of " + zipedFile_ + " is cut short");
  entry.Close();
  if (crc != info.crc) throw ZipError("CRC-32 mismatch in entry " + path + " of " + zipedFile_);
}

}  // namespace sprout
