#include "engine/jobs/TempJobAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sprout::engine {

namespace {
constexpr size_t kMinChunk = size_t(1) << 20;
}

TempJobAllocator& TempJobAllocator::Instance() {
  static TempJobAllocator allocator;
  return allocator;
}

void* TempJobAllocator::Allocate(size_t bytes, size_t alignment, bool zeroed) {
  if (bytes == 0) bytes = 1;
  for (Chunk& chunk : chunks_) {
    auto base = reinterpret_cast<uintptr_t>(chunk.memory.get());
    uintptr_t start = (base + chunk.used + alignment - 1) / alignment * alignment;
    if (start + bytes <= base + chunk.size) {
      chunk.used = start + bytes - base;
      ++live_;
      void* block = reinterpret_cast<void*>(start);
      if (zeroed) std::memset(block, 0, bytes);
      return block;
    }
  }
  // new[] of bytes is aligned for every fundamental type, which is all a plain value needs.
  size_t size = std::max(kMinChunk, bytes + alignment);
  chunks_.push_back({std::make_unique<std::byte[]>(size), size, 0});
  return Allocate(bytes, alignment, zeroed);
}

void TempJobAllocator::Free(void* block) {
  if (!block || live_ == 0) return;
  if (--live_ == 0) Rewind();
}

// Every block is back: keep one chunk big enough for all that was used, so the next frame fits in it.
void TempJobAllocator::Rewind() {
  size_t used = 0;
  for (const Chunk& chunk : chunks_) used += chunk.size;
  if (chunks_.size() > 1) {
    chunks_.clear();
    chunks_.push_back({std::make_unique<std::byte[]>(used), used, 0});
  } else if (!chunks_.empty()) {
    chunks_.front().used = 0;
  }
}

size_t TempJobAllocator::ReservedBytes() const {
  size_t total = 0;
  for (const Chunk& chunk : chunks_) total += chunk.size;
  return total;
}

}  // namespace sprout::engine
