#include "engine/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

namespace sprout::engine {
namespace {

// Four pieces of work that each wait for all four finish only if four threads run them at once;
// the destructor then waits for work already running.
TEST(WorkerThreads, RunsAsManyAtOnceAsThereAreThreadsAndWaitsForRunningWork) {
  std::atomic<int> finished{0};
  std::latch allStarted(4);
  {
    WorkerThreads workers(4);
    for (int i = 0; i < 4; ++i) {
      workers.Post([&] {
        allStarted.arrive_and_wait();
        finished.fetch_add(1);
      });
    }
    allStarted.wait();
  }
  EXPECT_EQ(finished.load(), 4);
}

}  // namespace
}  // namespace sprout::engine
