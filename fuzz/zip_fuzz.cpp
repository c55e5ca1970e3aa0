// The zip reader on arbitrary archives, inside a sandbox folder: it unpacks, or stops with a clear
// error, and never writes anything outside its destination.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "hotupdate/ZipArchiveReader.h"
#include "hotupdate/ZipHelper.h"

namespace fs = std::filesystem;

namespace {

// The paths reach the checks under test, so a lone run takes the same folder every time; runs side
// by side (-jobs) fall back to one named after their process.
fs::path Sandbox() {
  const fs::path shared = fs::temp_directory_path() / "sprout-zip-fuzz";
  const int lock = ::open((shared.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) return shared;  // held until the process ends
  if (lock >= 0) ::close(lock);
  return shared.string() + "-" + std::to_string(::getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path sandbox = Sandbox();
  const fs::path archive = sandbox / "in.zip";
  const fs::path out = sandbox / "out";
  fs::remove_all(sandbox);
  fs::create_directories(sandbox);
  {
    std::ofstream file(archive, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Plain, then again through the decrypting path.
  for (const std::string password : {"", "pw"}) {
    try {
      sprout::ZipHelper::UnZip(archive.string(), out.string(), password);
    } catch (const sprout::ZipError&) {
    } catch (const fs::filesystem_error&) {
    }
  }
  for (const auto& entry : fs::directory_iterator(sandbox)) {
    if (entry.path() != archive && entry.path() != out) __builtin_trap();
  }
  if (fs::exists(out)) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_symlink()) __builtin_trap();
    }
  }
  fs::remove_all(sandbox);
  return 0;
}
