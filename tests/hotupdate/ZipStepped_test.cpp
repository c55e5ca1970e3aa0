/*
 * Checks unpacking that is spread over time, in two forms. As a routine on a host component it
 * advances one step per engine frame, so tests call RunFrame and count files and callbacks after
 * each step. As a worker thread it runs by itself, so tests wait on a Signal and drain the
 * main-thread queue. Loop, queue and worker are shared by the whole process, and the fixture
 * resets the loop and stops the worker around each test.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "TestSupport.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteText;

// Exists only to have a component on which StartRoutine can be called.
class Host : public engine::Component {};

class ZipSteppedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    host = engine::Node::Create("zip-host")->AddComponent<Host>();
  }
  void TearDown() override {
    // Stops a worker that may still be writing before the temp folder, a member of the fixture, is
    // removed.
    ZipHelper::OnCloseUnZip();
    engine::Loop::Instance().Reset();
  }

  // count entries of `size` bytes each (distinct content, stored so sizes are exact).
  std::string MakeArchive(const std::string& name, int count, size_t size) {
    const std::string src = dir / (name + "-src");
    // Numbers start at 1000 so that all names have the same length and sort in numeric order. The
    // letter changes with i, so neighbouring entries differ.
    for (int i = 0; i < count; ++i) WriteText(src + "/f" + std::to_string(1000 + i) + ".bytes", std::string(size, char('a' + i % 26)));
    EXPECT_TRUE(ZipHelper::ZipDirectory(src, dir / (name + ".zip")));
    return dir / (name + ".zip");
  }
  size_t FilesIn(const std::string& folder) const {
    // Iterating a folder that does not exist would throw, so it counts as empty.
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  TempFolder dir;
  Host* host = nullptr;
};

TEST_F(ZipSteppedTest, ProgressInSlicesOfMoreThan20000Bytes) {
  const std::string archive = MakeArchive("slices", 5, 15000);
  const auto total = static_cast<int64_t>(fs::file_size(archive));
  std::vector<std::pair<int64_t, int64_t>> reports;
  int completes = 0;
  // The first step runs inside StartRoutine, which is why files and reports are checked before any
  // frame has run.
  host->StartRoutine(ZipHelper::UnBarZip(archive, dir / "out", [&](int64_t c, int64_t t) { reports.push_back({c, t}); },
                                         [&] { ++completes; }));
  // 15000 + 15000 crosses the threshold: two entries per step.
  EXPECT_EQ(FilesIn(dir / "out"), 2u);
  // The first report is 0, the second the 30000 bytes unpacked so far. That sum is capped at the
  // archive's file size, which is the total, so progress cannot pass the end.
  EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, total}, {std::min<int64_t>(30000, total), total}}));
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(FilesIn(dir / "out"), 4u);
  engine::Loop::Instance().RunFrame();
  // The fifth entry adds only 15000 bytes and stays under the threshold, but the entries are used
  // up, so the step ends with a report of the full total.
  EXPECT_EQ(FilesIn(dir / "out"), 5u);
  EXPECT_EQ(reports.back(), std::make_pair(total, total));
  // Completion gets a step of its own after the last report, so a progress display can show the
  // end first.
  EXPECT_EQ(completes, 0);
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(completes, 1);
  for (const auto& [current, t] : reports) EXPECT_LE(current, t);
}

TEST_F(ZipSteppedTest, SmallArchiveReportsBothEndsAtOnceAndCompletesNextStep) {
  const std::string archive = MakeArchive("small", 3, 1000);
  const auto total = static_cast<int64_t>(fs::file_size(archive));
  std::vector<std::pair<int64_t, int64_t>> reports;
  int completes = 0;
  host->StartRoutine(ZipHelper::UnBarZip(archive, dir / "out", [&](int64_t c, int64_t t) { reports.push_back({c, t}); },
                                         [&] { ++completes; }));
  // Three entries of 1000 bytes never cross 20000, so no slice ends midway and only the start and
  // the end are reported.
  EXPECT_EQ(reports, (std::vector<std::pair<int64_t, int64_t>>{{0, total}, {total, total}}));
  EXPECT_EQ(completes, 0);
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(completes, 1);

  // Without a progress callback everything is unpacked in the first step.
  const std::string big = MakeArchive("big", 6, 15000);
  host->StartRoutine(ZipHelper::UnBarZip(big, dir / "quiet", nullptr, [&] { ++completes; }));
  // 6 * 15000 bytes would take several steps if progress were reported.
  EXPECT_EQ(FilesIn(dir / "quiet"), 6u);
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(completes, 2);
}

TEST_F(ZipSteppedTest, FailuresStopTheRoutineAndSayWhy) {
  testing::WriteText(dir / "junk.zip", "not an archive");
  std::string error;
  int completes = 0;
  host->StartRoutine(ZipHelper::UnBarZip(dir / "junk.zip", dir / "out", nullptr, [&] { ++completes; },
                                         [&](const std::string& e) { error = e; }));
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(completes, 0);
  // The text is part of what callers rely on, since a failure is reported through this callback
  // and not by completing.
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

  std::string stepError;
  host->StartRoutine(ZipHelper::UnZipAsync(dir / "junk.zip", dir / "out", "", true,
                                           [&](const std::string& e) { stepError = e; }));
  // No frame has been run, so the error must arrive during the first step.
  EXPECT_FALSE(stepError.empty());
}

TEST_F(ZipSteppedTest, OneEntryPerStepHonoursOverwrite) {
  const std::string archive = MakeArchive("steps", 3, 10);
  // f1001 is the second of the three entries, so the skip falls in the middle of the run.
  WriteText(dir / "out/f1001.bytes", "mine");
  auto handle = host->StartRoutine(ZipHelper::UnZipAsync(archive, dir / "out", "", false));
  // One file is the entry just unpacked, f1000, and the other is the one written beforehand.
  EXPECT_EQ(FilesIn(dir / "out"), 2u);
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(FilesIn(dir / "out"), 2u);  // the existing file was skipped, not rewritten
  EXPECT_EQ(testing::ReadText(dir / "out/f1001.bytes"), "mine");
  engine::Loop::Instance().RunFrame();
  EXPECT_EQ(FilesIn(dir / "out"), 3u);
  // All entries are out, but the routine needs one more step to notice that it has finished.
  EXPECT_FALSE(handle.Done());
  engine::Loop::Instance().RunFrame();
  EXPECT_TRUE(handle.Done());
}

// Waits for a completion that runs on the worker thread.
struct Signal {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
  // The count changes under the lock, so a waiter cannot miss the wake-up between its check and
  // its sleep.
  void Raise() {
    std::lock_guard lock(mutex);
    ++count;
    cv.notify_all();
  }
  // Testing count also covers a Raise that came before the wait. After 60 seconds without enough
  // raises the result is false, so a stuck worker fails the test instead of hanging it.
  bool WaitFor(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return count >= n; });
  }
};

TEST_F(ZipSteppedTest, WorkerUnpackCompletesOnItsThreadAndPostsToTheMainThread) {
  const std::string archive = MakeArchive("worker", 20, 1000);
  Signal done;
  bool seenOnMainThread = false;
  // The queue has to know which thread is the main one before the worker asks.
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  ZipHelper::UnZipAsync(archive, dir / "out", [&] {
    const bool onMain = engine::MainThreadQueue::Instance().IsMainThread();
    // onMain is copied because it is gone by the time the posted work runs. Posting before Raise
    // makes sure the work is queued when the test wakes up and drains.
    engine::MainThreadQueue::Instance().Post([&, onMain] { seenOnMainThread = !onMain; });
    done.Raise();
  });
  ASSERT_TRUE(done.WaitFor(1));
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_TRUE(seenOnMainThread);  // it ran on the worker, its posted work on the main thread
  EXPECT_EQ(FilesIn(dir / "out"), 20u);
  // The completion is called while the worker is still finishing, so the running flag gets up to a
  // second to clear.
  for (int i = 0; i < 100 && ZipHelper::IsUnZipRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ZipHelper::IsUnZipRunning());

  // A failing unpack still completes, so a waiting caller is released.
  testing::WriteText(dir / "junk.zip", "junk");
  ZipHelper::UnZipAsync(dir / "junk.zip", dir / "junk", [&] { done.Raise(); });
  // The first unpack already raised the count to 1, so 2 stands for this one.
  EXPECT_TRUE(done.WaitFor(2));
}

TEST_F(ZipSteppedTest, StartingOrClosingStopsTheRunningWorkerSilently) {
  // With 3000 entries the first unpack is very likely still at work when the second one starts.
  const std::string archive = MakeArchive("long", 3000, 10);
  Signal first, second;
  ZipHelper::UnZipAsync(archive, dir / "first", [&] { first.Raise(); });
  ZipHelper::UnZipAsync(archive, dir / "second", [&] { second.Raise(); });
  ASSERT_TRUE(second.WaitFor(1));
  EXPECT_EQ(FilesIn(dir / "second"), 3000u);
  // The replaced worker must not report completion, or its caller would take a partly filled
  // folder for a whole one.
  EXPECT_EQ(first.count, 0);

  Signal third;
  ZipHelper::UnZipAsync(archive, dir / "third", [&] { third.Raise(); });
  ZipHelper::OnCloseUnZip();
  EXPECT_FALSE(ZipHelper::IsUnZipRunning());
  // Leaves time for a late completion to show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(third.count, 0);
}

}  // namespace
}  // namespace sprout
