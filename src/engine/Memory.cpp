#include "engine/Memory.h"

#include <malloc.h>

namespace sprout::engine {

AllocatorStats ReadAllocatorStats() {
  struct mallinfo2 info = mallinfo2();
  AllocatorStats stats;
  // uordblks: bytes in use in the arenas; hblkhd: bytes in blocks mapped on their own, all in use.
  stats.allocated = info.uordblks + info.hblkhd;
  // arena: bytes the arenas took from the system (main and thread arenas), plus the mapped blocks.
  stats.reserved = info.arena + info.hblkhd;
  // fordblks: free bytes inside the arenas.
  stats.unusedReserved = info.fordblks;
  return stats;
}

}  // namespace sprout::engine
