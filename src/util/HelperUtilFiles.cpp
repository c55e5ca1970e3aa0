/*
 * Deletes, writes and reads whole files, with optional zlib compression for JSON text. The JSON
 * methods convert between text and bytes and leave the disk work to the byte methods, so both
 * kinds share the same error handling.
 */
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hotupdate/ZlibHelper.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace fs = std::filesystem;

// Reads errno, so call it straight after the failed operation, before anything else can change the
// value.
[[noreturn]] static void ThrowFileError(const char* what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), std::string(what) + " '" + path + "'");
}

void HelperUtil::OnDeleteFile(const std::string& path) {
  // A missing path or a folder is silently left alone.
  if (fs::is_regular_file(path)) fs::remove(path);
}

void HelperUtil::OnDeleteFolder(const std::string& path) {
  if (fs::is_directory(path)) fs::remove_all(path);
}

void HelperUtil::OnSaveByteFile(const std::string& path, const std::vector<uint8_t>& buffer) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) ThrowFileError("cannot create", path);
  out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(buffer.size()));
  // Buffered bytes may not have reached the file yet; flushing first lets the check below see a
  // failed write.
  out.flush();
  if (!out) ThrowFileError("cannot write", path);
}

std::optional<std::vector<uint8_t>> HelperUtil::OnReadByteFile(const std::string& path) {
  // An absent file gives none, while one that exists but cannot be opened throws.
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowFileError("cannot open", path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) ThrowFileError("cannot read", path);
  return bytes;
}

void HelperUtil::OnSaveJsonFile(const std::string& path, const std::string& jsonData, bool isZip) {
  std::vector<uint8_t> bytes(jsonData.begin(), jsonData.end());
  OnSaveByteFile(path, isZip ? ZlibHelper::Compress(bytes) : bytes);
}

std::optional<std::string> HelperUtil::OnReadJsonFile(const std::string& path, bool isZip) {
  auto bytes = OnReadByteFile(path);
  if (!bytes) return std::nullopt;
  // The flag must match the one used for saving, since nothing in the file is checked to tell the
  // two forms apart.
  if (isZip) bytes = ZlibHelper::Uncompress(*bytes);
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace sprout
