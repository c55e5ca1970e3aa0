#include "engine/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace sprout::engine {
namespace {

int CurrentThreadNice() { return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); }

// The change is the calling thread's own: the thread that started it keeps its priority.
TEST(ThreadPriority, BelowNormalAppliesToTheCallingThreadOnly) {
  const int before = CurrentThreadNice();
  int inWorker = 0;
  bool changed = false;
  std::thread worker([&] {
    changed = SetCurrentThreadBelowNormal();
    inWorker = CurrentThreadNice();
  });
  worker.join();
  EXPECT_TRUE(changed);
  EXPECT_GE(inWorker, kBelowNormalNice);
  EXPECT_EQ(CurrentThreadNice(), before);
}

}  // namespace
}  // namespace sprout::engine
