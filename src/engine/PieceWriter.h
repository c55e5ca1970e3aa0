#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sprout::engine {

class WorkerThreads;

// Writes one file's pieces, each at its own offset, on worker threads when it is given some, so
// the thread that receives the pieces only copies them. The file is closed once the writer is
// gone and the last queued piece is written.
class PieceWriter {
 public:
  // Takes the file descriptor.
  explicit PieceWriter(int fd);
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Before the first piece; without threads every piece is written at once.
  void WriteOn(WorkerThreads& threads);
  // Queues a copy at the next offset (or writes it at once, when the queue is past its cap).
  // False once a write has failed.
  bool Append(std::string_view bytes);
  // Runs then on one of the threads once every piece so far is written. Once; with threads only.
  void WhenWritten(std::function<void()> then);
  // Once every piece is written: 0, or the errno of the first write that failed.
  int Failure() const;
  int Fd() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace sprout::engine
