#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sprout::engine {

class Digest;
class PieceWriter;
class WorkerThreads;

// Where a response body goes while it arrives: memory, a temporary file beside a target that
// replaces the target only once the body is whole and checks out, or the end of a partial file
// being resumed. Enforces the size limit and hashes what it stores. Used by one thread at a time.
class WebBody {
 public:
  struct Target {
    std::string file;         // empty: memory
    bool resume = false;      // continue the file as it stands instead of replacing it
    uint64_t maxBytes = 0;    // 0: no limit; with resume, a limit on the whole file
    std::string expectedMd5;     // lower-case hex of the whole body (or file), or empty
    std::string expectedSha256;  // the same, for SHA-256
    bool deferReplace = false;   // a committed body waits in its temporary file (see TakeVerifiedTemporary)
  };

  explicit WebBody(Target target);
  ~WebBody();
  WebBody(const WebBody&) = delete;
  WebBody& operator=(const WebBody&) = delete;

  // A whole body replaces the target file: it is hashed only at Commit, from the file.
  bool ReplacesFile() const { return ToFile() && !target_.resume; }

  // Creates the temporary file, or opens the partial one.
  bool Open(std::string& error);
  // Before Begin: a temporary's pieces are written on these threads as they arrive.
  void WriteOn(WorkerThreads& threads);
  // Runs then on those threads once every piece that arrived is written (Commit may then follow).
  void WhenWritten(WorkerThreads& threads, std::function<void()> then);
  // The length the partial file held at Open; a resumed request asks for the bytes after it.
  uint64_t PartialLength() const { return partialLength_; }

  // The response is known. A status outside 2xx keeps its body in memory (file targets drop
  // it); 206 continues a partial file, any other 2xx starts it again.
  bool Begin(long status, std::optional<uint64_t> declaredLength, std::string& error);
  bool Begun() const { return begun_; }
  bool Append(std::string_view bytes, std::string& error);
  // The whole body arrived: checks its MD5 (and SHA-256) and, for a replaced file, moves it over the target.
  // A file target refuses an answer outside 2xx.
  bool Commit(std::string& error);
  // Gives up: removes the temporary file (a partial file keeps what it held and got).
  void Discard();

  std::string TakeMemory() { return std::move(memory_); }
  // With deferReplace, after Commit: the temporary file holding the verified body, now the
  // caller's to move over the target or remove.
  std::string TakeVerifiedTemporary() { return std::exchange(temp_, std::string()); }
  // Lower-case hex once committed; empty when nothing was hashed (memory without an expected MD5,
  // or only a SHA-256 expected).
  const std::string& Md5() const { return md5_; }
  // Body bytes of this response.
  uint64_t Received() const { return received_; }
  // How far the partial file is continued (0 when it is started again).
  uint64_t ResumedFrom() const { return resumedFrom_; }

 private:
  bool ToFile() const { return !target_.file.empty(); }
  bool HashPrefix(std::string& error);
  bool HashFile(const std::string& path, std::string& error);
  bool Fail(std::string& error, std::string why);
  std::string WriteError(int failure) const;
  void CloseFile();

  Target target_;
  std::string memory_;
  std::string temp_;
  std::FILE* file_ = nullptr;            // a partial file being resumed
  std::unique_ptr<PieceWriter> pieces_;  // the temporary
  bool createdFile_ = false;
  bool begun_ = false;
  bool keep_ = true;  // false: the body is counted but not stored (an error page for a file target)
  uint64_t partialLength_ = 0;
  uint64_t resumedFrom_ = 0;
  uint64_t received_ = 0;
  std::unique_ptr<Digest> hash_;
  std::unique_ptr<Digest> sha256_;  // only with an expected SHA-256
  std::string md5_;
};

}  // namespace sprout::engine
