/*
 * Gives each appended piece the next offset in the file and writes it with pwrite, so pieces can
 * finish in any order on several threads. The state is shared between the writer and its queued
 * jobs, and the last holder closes the descriptor. A count of pending work decides when the
 * completion callback is posted.
 */
#include "engine/PieceWriter.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "engine/WorkerThreads.h"

namespace sprout::engine {

namespace {

// Past this many bytes waiting in all writers together, pieces are written where they arrive: the
// threads fall behind the network, and memory must not take up the difference.
constexpr uint64_t kMaxQueuedBytes = 4u << 20;
std::atomic<uint64_t> queuedBytes{0};

}  // namespace

struct PieceWriter::Shared {
  explicit Shared(int descriptor) : fd(descriptor) {}
  ~Shared() { ::close(fd); }

  void Write(std::string_view bytes, uint64_t offset) {
    // pwrite may write only part, so the rest is tried again further on. After one failure the
    // remaining pieces are skipped.
    while (!bytes.empty() && failure.load() == 0) {
      const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int expected = 0;
        // Only the first error is kept; a write of zero bytes is recorded as EIO.
        failure.compare_exchange_strong(expected, n < 0 ? errno : EIO);
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
      offset += static_cast<uint64_t>(n);
    }
  }

  // One for each queued piece, and one until WhenWritten.
  void Release() {
    // The extra one held until WhenWritten keeps the count above zero while then is unset. With
    // two pieces queued it is 3, and whoever takes it from 1 to 0 runs then.
    if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) std::exchange(then, nullptr)();
  }

  const int fd;
  WorkerThreads* threads = nullptr;
  uint64_t end = 0;  // the receiving thread's
  std::atomic<int> pending{1};
  std::atomic<int> failure{0};
  std::function<void()> then;
};

PieceWriter::PieceWriter(int fd) : shared_(std::make_shared<Shared>(fd)) {}

PieceWriter::~PieceWriter() = default;

void PieceWriter::WriteOn(WorkerThreads& threads) { shared_->threads = &threads; }

bool PieceWriter::Append(std::string_view bytes) {
  Shared& shared = *shared_;
  const uint64_t offset = std::exchange(shared.end, shared.end + bytes.size());
  // With 4,190,000 bytes waiting, a piece of 8,192 would pass the cap of 4,194,304 and is written
  // here.
  if (!shared.threads || queuedBytes.load() + bytes.size() > kMaxQueuedBytes) {
    shared.Write(bytes, offset);
  } else {
    queuedBytes += bytes.size();
    shared.pending.fetch_add(1, std::memory_order_relaxed);
    shared.threads->Post([shared = shared_, piece = std::string(bytes), offset] {
      shared->Write(piece, offset);
      queuedBytes -= piece.size();
      shared->Release();
    });
  }
  return shared.failure.load() == 0;
}

void PieceWriter::WhenWritten(std::function<void()> then) {
  Shared& shared = *shared_;
  WorkerThreads* threads = shared.threads;
  // Posted, not called directly, since the last release may happen on the caller's own thread.
  shared.then = [threads, then = std::move(then)]() mutable { threads->Post(std::move(then)); };
  shared.Release();
}

int PieceWriter::Failure() const { return shared_->failure.load(); }

int PieceWriter::Fd() const { return shared_->fd; }

}  // namespace sprout::engine
