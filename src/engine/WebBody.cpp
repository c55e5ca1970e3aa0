/*
 * Stores one response body in memory, in a temporary file that later replaces its target, or at
 * the end of a partial file. Open picks the store and the digests, Begin settles from the status
 * whether the bytes are kept and where a resumed file continues, Append takes the bytes, and
 * Commit closes the store, checks the digests and puts a replacing file in place. file_ and
 * pieces_ tell the other methods which store is in use; with neither set, bytes go to memory.
 * Failures go through Fail, which discards the store, so a failed body is not to be continued.
 */
#include "engine/WebBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/Digest.h"
#include "engine/PieceWriter.h"
#include "engine/WorkerThreads.h"
#include "engine/WrittenFiles.h"

namespace sprout::engine {

namespace {

// A declared length is only the server's word: memory for it is taken up to
// this much (and never beyond the body limit), the rest as it comes.
constexpr uint64_t kMaxReserve = 16ull << 20;
constexpr size_t kHashBuffer = 256 * 1024;

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

WebBody::WebBody(Target target) : target_(std::move(target)) {}

// A body neither committed nor discarded is given up here. After a deferred Commit temp_ is still
// set, so a verified file that nobody took with TakeVerifiedTemporary is removed as well.
WebBody::~WebBody() {
  if (file_ || pieces_ || !temp_.empty()) Discard();
}

bool WebBody::Open(std::string& error) {
  // With a SHA-256 to meet, an MD5 of the same bytes proves nothing more.
  if ((ToFile() && target_.expectedSha256.empty()) || !target_.expectedMd5.empty())
    hash_ = std::make_unique<Digest>(DigestKind::Md5);
  if (!target_.expectedSha256.empty()) sha256_ = std::make_unique<Digest>(DigestKind::Sha256);
  if (!ToFile()) return true;
  const std::string& path = target_.file;
  if (target_.resume) {
    struct stat info {};
    // Looked up before the open, since O_CREAT makes the file exist either way. Discard uses the
    // answer to remove only an empty file that this body created.
    createdFile_ = ::stat(path.c_str(), &info) != 0;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, SystemError("Cannot open", path));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return Fail(error, "Cannot resume " + path + ": not a regular file");
    }
    partialLength_ = static_cast<uint64_t>(info.st_size);
    file_ = ::fdopen(fd, "r+b");
    if (!file_) ::close(fd);
  } else {
    // The temporary is made in the target's own directory, because rename cannot move a file to
    // another filesystem.
    std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, SystemError("Cannot create a temporary file beside", path));
    temp_ = name.data();
    // mkstemp creates 0600; downloads are ordinary files of the user.
    ::fchmod(fd, 0644);
    pieces_ = std::make_unique<PieceWriter>(fd);
    return true;
  }
  if (!file_) return Fail(error, SystemError("Cannot write", path));
  return true;
}

void WebBody::WriteOn(WorkerThreads& threads) {
  if (pieces_) pieces_->WriteOn(threads);
}

void WebBody::WhenWritten(WorkerThreads& threads, std::function<void()> then) {
  if (pieces_) {
    pieces_->WhenWritten(std::move(then));
  } else {
    // Memory and resumed files are written inside Append, so nothing is outstanding and the
    // callback can be posted at once.
    threads.Post(std::move(then));
  }
}

bool WebBody::Begin(long status, std::optional<uint64_t> declaredLength, std::string& error) {
  begun_ = true;
  bool success = status >= 200 && status < 300;
  if (!success && ToFile()) {
    keep_ = false;
    return true;
  }
  if (success && ToFile() && target_.resume) {
    if (status == 206) {
      resumedFrom_ = partialLength_;
      if (!HashPrefix(error)) return false;
      // HashPrefix has just read this stream, and C requires a positioning call before the same
      // stream may be written. The seek also puts new bytes after the old ones.
      if (std::fseek(file_, 0, SEEK_END) != 0) return Fail(error, SystemError("Cannot seek in", target_.file));
    } else if (::ftruncate(::fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      return Fail(error, SystemError("Cannot start again", target_.file));
    }
  }
  if (target_.maxBytes > 0) {
    // Checked first because the subtraction below is unsigned and would wrap. With a limit of 100
    // bytes and 60 already held, room is 40, so a declared length of 41 is refused before its
    // bytes are taken.
    if (resumedFrom_ > target_.maxBytes)
      return Fail(error, "The partial file " + target_.file + " already holds more than the limit of " +
                             std::to_string(target_.maxBytes) + " bytes");
    uint64_t room = target_.maxBytes - resumedFrom_;
    if (declaredLength && *declaredLength > room)
      return Fail(error, "Body of " + std::to_string(*declaredLength) + " bytes refused: the limit is " +
                             std::to_string(room) + " bytes");
  }
  if (!ToFile() && declaredLength) {
    // A declared 1 GiB reserves 16 MiB here; a declared 2 MiB reserves just that.
    uint64_t reserve = std::min(*declaredLength, kMaxReserve);
    if (target_.maxBytes > 0) reserve = std::min(reserve, target_.maxBytes);
    memory_.reserve(static_cast<size_t>(reserve));
  }
  return true;
}

bool WebBody::Append(std::string_view bytes, std::string& error) {
  received_ += bytes.size();
  if (!keep_) return true;
  // The declared length may be missing or wrong, so the running total is checked too, before the
  // piece is stored. With 60 bytes resumed and a limit of 100, the piece that takes received_ to
  // 41 is refused whole.
  if (target_.maxBytes > 0 && resumedFrom_ + received_ > target_.maxBytes)
    return Fail(error, "Body larger than the limit of " + std::to_string(target_.maxBytes - resumedFrom_) + " bytes");
  if (pieces_) {
    if (!pieces_->Append(bytes)) return Fail(error, WriteError(pieces_->Failure()));
  } else if (file_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      return Fail(error, SystemError("Cannot write", target_.file));
  } else {
    memory_.append(bytes);
  }
  // A replacing file is hashed when committed, read back from the page cache, so the receiving
  // thread only receives and writes.
  if (!ReplacesFile()) {
    if (hash_) hash_->Update(bytes);
    if (sha256_) sha256_->Update(bytes);
  }
  return true;
}

bool WebBody::Commit(std::string& error) {
  // Without a Begin the body counts as a 200 of unknown length, which empties a resumed file.
  if (!begun_ && !Begin(200, std::nullopt, error)) return false;
  // A final answer outside 2xx (a 304, a redirect not followed) has no content to store.
  if (!keep_) return Fail(error, "The answer carries no content for " + target_.file);
  if (pieces_) {
    if (const int failure = pieces_->Failure()) return Fail(error, WriteError(failure));
    // Needs the open descriptor, so it comes before the writer is released.
    WrittenFiles::StartWriteback(pieces_->Fd());
    pieces_.reset();
  } else if (file_) {
    const bool written = std::fflush(file_) == 0 && std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written) return Fail(error, SystemError("Cannot write", target_.file));
  }
  // The digests of a replacing file have seen no bytes until this pass, so it must come before
  // either FinalHex.
  if ((hash_ || sha256_) && ReplacesFile() && !HashFile(temp_, error)) return false;
  if (hash_) md5_ = hash_->FinalHex();
  if (!target_.expectedMd5.empty() && md5_ != target_.expectedMd5) {
    std::string why = "MD5 mismatch: expected " + target_.expectedMd5 + ", got " + md5_;
    // A resumed file that hashes wrong would only be resumed into the same wrong file again.
    if (ToFile() && target_.resume) ::unlink(target_.file.c_str());
    return Fail(error, why);
  }
  if (sha256_) {
    const std::string sha256 = sha256_->FinalHex();
    if (sha256 != target_.expectedSha256) {
      if (ToFile() && target_.resume) ::unlink(target_.file.c_str());
      return Fail(error, "SHA-256 mismatch: expected " + target_.expectedSha256 + ", got " + sha256);
    }
  }
  // The rename follows both digest checks, so a mismatch leaves the old target untouched. With
  // deferReplace temp_ stays set for TakeVerifiedTemporary; otherwise it is cleared, so a later
  // Discard has nothing to unlink.
  if (!temp_.empty() && !target_.deferReplace) {
    if (::rename(temp_.c_str(), target_.file.c_str()) != 0)
      return Fail(error, SystemError("Cannot store the download as", target_.file));
    temp_.clear();
    WrittenFiles::Note(target_.file);
  }
  return true;
}

void WebBody::Discard() {
  CloseFile();
  // Pieces still queued go to the removed temporary; the file closes after the last.
  pieces_.reset();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  if (target_.resume && createdFile_) {
    struct stat info {};
    if (::stat(target_.file.c_str(), &info) == 0 && info.st_size == 0) ::unlink(target_.file.c_str());
    createdFile_ = false;
  }
  // Swapping with an empty string gives the memory back, where clear() would keep the capacity.
  std::string().swap(memory_);
}

bool WebBody::HashPrefix(std::string& error) {
  if (std::fseek(file_, 0, SEEK_SET) != 0) return Fail(error, SystemError("Cannot read", target_.file));
  std::vector<char> buffer(256 * 1024);
  uint64_t left = partialLength_;
  while (left > 0) {
    // The cap on left stops at the length seen in Open: 600 KiB are read as 256, 256 and 88.
    // Running out earlier fails, since the digests would lack part of the prefix.
    size_t n = std::fread(buffer.data(), 1, static_cast<size_t>(std::min<uint64_t>(left, buffer.size())), file_);
    if (n == 0) return Fail(error, SystemError("Cannot read", target_.file));
    if (hash_) hash_->Update({buffer.data(), n});
    if (sha256_) sha256_->Update({buffer.data(), n});
    left -= n;
  }
  return true;
}

bool WebBody::HashFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, SystemError("Cannot read", path));
  // Not zero-filled: one buffer per downloaded file.
  std::unique_ptr<char[]> buffer(new char[kHashBuffer]);
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.get(), kHashBuffer)) != 0) {
    // A signal can interrupt read before any byte came; that is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Fail(error, SystemError("Cannot read", path));
    }
    if (hash_) hash_->Update({buffer.get(), static_cast<size_t>(n)});
    if (sha256_) sha256_->Update({buffer.get(), static_cast<size_t>(n)});
  }
  ::close(fd);
  return true;
}

std::string WebBody::WriteError(int failure) const { return "Cannot write " + temp_ + ": " + std::strerror(failure); }

// The message is already built when Discard runs, so the errno text and the temporary's name in it
// survive the cleanup. Returns false so that callers can report and leave in one statement.
bool WebBody::Fail(std::string& error, std::string why) {
  error = std::move(why);
  Discard();
  return false;
}

void WebBody::CloseFile() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

}  // namespace sprout::engine
