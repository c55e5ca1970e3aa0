#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sprout::engine {

// The short-lived allocator of job arrays: a bump arena on the main thread whose memory is reused
// once every array taken from it has been given back, so a frame's arrays cost no heap traffic
// after the first frames. Zero-filled on allocation.
class TempJobAllocator {
 public:
  static TempJobAllocator& Instance();

  // Zero-filled unless the caller fills every byte itself.
  void* Allocate(size_t bytes, size_t alignment, bool zeroed = true);
  void Free(void* block);
  size_t LiveBlocks() const { return live_; }
  size_t ReservedBytes() const;

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> memory;
    size_t size = 0;
    size_t used = 0;
  };
  void Rewind();

  std::vector<Chunk> chunks_;
  size_t live_ = 0;
};

}  // namespace sprout::engine
