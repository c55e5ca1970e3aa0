#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace sprout::engine {

// A fixed ring of samples between one writer thread and one reader thread, without locks. A full
// ring drops what does not fit; an empty one reads as silence.
template <typename Sample = float>
class SampleRing {
 public:
  explicit SampleRing(size_t capacity) : buffer_(capacity + 1) {}

  // How many were stored.
  size_t Push(const Sample* samples, size_t count) {
    size_t head = head_.load(std::memory_order_relaxed);
    size_t tail = tail_.load(std::memory_order_acquire);
    size_t free = (tail + buffer_.size() - head - 1) % buffer_.size();
    size_t n = std::min(count, free);
    // In at most two runs: up to the end of the buffer, then from its start.
    size_t first = std::min(n, buffer_.size() - head);
    std::copy(samples, samples + first, buffer_.begin() + ptrdiff_t(head));
    std::copy(samples + first, samples + n, buffer_.begin());
    head_.store((head + n) % buffer_.size(), std::memory_order_release);
    return n;
  }

  // What the reader can take now.
  size_t Stored() const {
    size_t head = head_.load(std::memory_order_acquire);
    size_t tail = tail_.load(std::memory_order_relaxed);
    return (head + buffer_.size() - tail) % buffer_.size();
  }
  // What the writer can store now.
  size_t Free() const {
    size_t head = head_.load(std::memory_order_relaxed);
    size_t tail = tail_.load(std::memory_order_acquire);
    return (tail + buffer_.size() - head - 1) % buffer_.size();
  }

  // Fills `out` with what is there and zeros after it; returns how many were real.
  size_t Pop(Sample* out, size_t count) {
    size_t tail = tail_.load(std::memory_order_relaxed);
    size_t head = head_.load(std::memory_order_acquire);
    size_t stored = (head + buffer_.size() - tail) % buffer_.size();
    size_t n = std::min(count, stored);
    size_t first = std::min(n, buffer_.size() - tail);
    std::copy(buffer_.begin() + ptrdiff_t(tail), buffer_.begin() + ptrdiff_t(tail + first), out);
    std::copy(buffer_.begin(), buffer_.begin() + ptrdiff_t(n - first), out + first);
    std::fill(out + n, out + count, Sample{});
    tail_.store((tail + n) % buffer_.size(), std::memory_order_release);
    return n;
  }

 private:
  std::vector<Sample> buffer_;
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
};

}  // namespace sprout::engine
