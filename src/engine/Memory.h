#pragma once

#include <cstdint>

namespace sprout::engine {

// The process heap as the C library's allocator sees it, in bytes.
struct AllocatorStats {
  uint64_t allocated = 0;       // in use by the program
  uint64_t reserved = 0;        // taken from the system for the heap
  uint64_t unusedReserved = 0;  // taken from the system but free
};

AllocatorStats ReadAllocatorStats();

}  // namespace sprout::engine
