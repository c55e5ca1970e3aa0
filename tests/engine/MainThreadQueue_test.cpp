/*
 * Checks that work posted to the queue runs on the loop's thread, during a frame, in the order
 * each poster queued it. Work posted by running work waits one frame more.
 */
#include "engine/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EngineFixture.h"

namespace sprout::engine {
namespace {

class MainThreadQueueTest : public testing::EngineTest {};

TEST_F(MainThreadQueueTest, WorkPostedFromWorkersRunsOnTheLoopThreadInOrderPerWorker) {
  constexpr int kWorkers = 4, kEach = 500;
  std::vector<std::vector<int>> seen(kWorkers);
  std::atomic<int> wrongThread{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        MainThreadQueue::Instance().Post([&, w, i] {
          if (!MainThreadQueue::Instance().IsMainThread()) ++wrongThread;
          // Needs no lock, because the posted work runs on the loop thread and not on the workers.
          seen[w].push_back(i);
        });
    });
  // After the joins all 4 x 500 items are queued, so the single frame below must run 2000 of them.
  for (auto& t : workers) t.join();
  Loop::Instance().RunFrame();
  EXPECT_EQ(wrongThread.load(), 0);
  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(seen[w].size(), size_t(kEach));
    // Order is checked within one worker; how the workers interleave is left open.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[w][i], i);
  }
}

TEST_F(MainThreadQueueTest, WorkPostedWhileDrainingWaitsForTheNextFrame) {
  int ran = 0;
  MainThreadQueue::Instance().Post([&] {
    ++ran;
    MainThreadQueue::Instance().Post([&] { ++ran; });
  });
  Loop::Instance().RunFrame();
  EXPECT_EQ(ran, 1);
  Loop::Instance().RunFrame();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace sprout::engine
