#include "hotupdate/ZipArchiveReader.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "diagnostics/Logger.h"

namespace sprout {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBuffer = 2048;
constexpr unsigned kMadeByUnix = 3;

unzFile Handle(void* archive) { return static_cast<unzFile>(archive); }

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
  Advance(unzGoToFirstFile(Handle(archive_)));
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
    if (!file.empty() && (overWrite || !fs::exists(target))) WriteEntryData(target);
  }
  Advance(unzGoToNextFile(Handle(archive_)));
  return info.uncompressed_size;
}

void ZipArchiveReader::WriteEntryData(const std::string& path) {
  const int opened = password_.empty() ? unzOpenCurrentFile(Handle(archive_))
                                       : unzOpenCurrentFilePassword(Handle(archive_), password_.c_str());
  if (opened != UNZ_OK) throw ZipError("cannot read entry " + path + " of " + zipedFile_);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!out) {
    unzCloseCurrentFile(Handle(archive_));
    throw ZipError("cannot write " + path);
  }
  char buffer[kCopyBuffer];
  for (;;) {
    const int got = unzReadCurrentFile(Handle(archive_), buffer, sizeof buffer);
    if (got < 0) {
      unzCloseCurrentFile(Handle(archive_));
      throw ZipError("corrupt data in entry " + path + " of " + zipedFile_);
    }
    if (got == 0) break;
    if (std::fwrite(buffer, 1, static_cast<size_t>(got), out.get()) != static_cast<size_t>(got)) {
      unzCloseCurrentFile(Handle(archive_));
      throw ZipError("cannot write " + path);
    }
  }
  if (unzCloseCurrentFile(Handle(archive_)) == UNZ_CRCERROR) {
    throw ZipError("CRC-32 mismatch in entry " + path + " of " + zipedFile_);
  }
  if (std::fclose(out.release()) != 0) throw ZipError("cannot write " + path);
}

}  // namespace sprout
