/*
 * Replaces files through a temporary sibling and a rename, and clears up siblings that an
 * interrupted run left behind. WriteFileAtomically creates the sibling, fills it and renames it
 * over the target; a failure before the rename succeeds unlinks it. The cleanup recognises the
 * same name pattern, so the two must change together.
 */
#include "engine/AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/CrashPoint.h"
#include "engine/WrittenFiles.h"

namespace sprout::engine {

namespace {

// Reads errno, so call it before any cleanup that may overwrite it.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round offers
// the other 6. A result of 0 counts as failure, or the loop could spin for ever.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rename itself is only durable once the folder's entry is on disk.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempSuffix = 6;  // mkstemp's XXXXXX

bool IsAtomicWriteTemporary(const std::string& name) {
  // Leaves at least one character before the mark and keeps the subtraction below from wrapping.
  // "a.json.tmpAb3dE9" has 16 characters, so the mark is looked for at 16 - 6 - 4 = 6.
  if (name.size() <= kTempMark.size() + kTempSuffix) return false;
  const size_t mark = name.size() - kTempSuffix - kTempMark.size();
  if (name.compare(mark, kTempMark.size(), kTempMark) != 0) return false;
  for (size_t i = name.size() - kTempSuffix; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

size_t RemoveAtomicWriteLeftovers(const std::string& folder) {
  namespace fs = std::filesystem;
  size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so that one entry that can't be examined or removed doesn't end the
    // walk.
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || !IsAtomicWriteTemporary(it->path().filename().string())) continue;
    if (fs::remove(it->path(), entryError)) ++removed;
  }
  return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error, bool durable) {
  std::filesystem::path target(path);
  std::string pattern = path + ".tmpXXXXXX";
  // mkstemp writes the chosen name over the X characters, so it needs a writable, terminated
  // buffer.
  std::vector<char> tempName(pattern.begin(), pattern.end());
  tempName.push_back('\0');
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) {
    error = SystemError("cannot create a temporary file beside", path);
    return false;
  }
  std::string temp(tempName.data());
  auto fail = [&](const std::string& what) {
    error = SystemError(what, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  // mkstemp creates 0600; settings and data files are ordinary files of the user.
  if (::fchmod(fd, 0644) != 0) return fail("cannot set permissions of");
  if (!WriteAll(fd, bytes)) return fail("cannot write");
  // Must come before the rename, or a power cut could leave the new name pointing at unwritten
  // data.
  if (durable && ::fsync(fd) != 0) return fail("cannot flush");
  // Doesn't use fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    error = SystemError("cannot close", temp);
    ::unlink(temp.c_str());
    return false;
  }
  CrashPoint("atomic-write " + target.filename().string());
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = SystemError("cannot rename " + temp + " to", path);
    ::unlink(temp.c_str());
    return false;
  }
  if (durable) {
    SyncFolder(target.parent_path());
  } else {
    WrittenFiles::Note(path);
  }
  return true;
}

}  // namespace sprout::engine
