// Watching a folder tree: which changes are reported, and how bursts of them are cut. Time is
// handed to Poll, so the cuts are decided exactly; the changes are real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FolderWatcher.h"
#include "engine/TempFolder.h"

namespace sprout::engine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Paths = std::vector<std::string>;

class FolderWatcherTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const {
    return fs::weakly_canonical(folder.Path()).string() + "/" + relative;
  }
  // What has changed, handed over once it has been quiet for long enough.
  Paths Drain(FolderWatcher& watcher) {
    auto now = FolderWatcher::Clock::now();
    Paths early = watcher.Poll(now);
    EXPECT_TRUE(early.empty()) << "a burst handed over before its quiet spell";
    return watcher.Poll(now + 1h);
  }

  TempFolder folder;
  FolderWatcher::Clock::time_point t0 = FolderWatcher::Clock::now();
};

TEST_F(FolderWatcherTest, ABurstEndsAfterAQuietSpellOrAtItsLongest) {
  FolderWatcher watcher(folder.Path().string(), {50ms, 200ms});
  ASSERT_TRUE(watcher.Ok()) << watcher.Error();
  folder.Write("a.lua", "1");
  EXPECT_TRUE(watcher.Poll(t0).empty());
  folder.Write("b.lua", "1");
  EXPECT_TRUE(watcher.Poll(t0 + 30ms).empty());
  EXPECT_TRUE(watcher.Poll(t0 + 79ms).empty()) << "b came at 30 ms: quiet only from 80 ms";
  EXPECT_EQ(watcher.Poll(t0 + 80ms), (Paths{Path("a.lua"), Path("b.lua")}));
  EXPECT_TRUE(watcher.Poll(t0 + 200ms).empty()) << "each burst is handed over once";

  // Changes that never pause are cut at the longest a burst may last.
  auto t1 = t0 + 1s;
  for (int i = 0; i < 5; ++i) {
    folder.Write("c.lua", std::to_string(i));
    EXPECT_TRUE(watcher.Poll(t1 + i * 40ms).empty()) << i;
  }
  folder.Write("c.lua", "last");
  EXPECT_EQ(watcher.Poll(t1 + 200ms), Paths{Path("c.lua")});
}

TEST_F(FolderWatcherTest, ReportsWritesRenamesIntoPlaceAndDeletionsOnce) {
  folder.Write("kept.lua", "1");
  folder.Write("gone.lua", "1");
  FolderWatcher watcher(folder.Path().string());
  ASSERT_TRUE(watcher.Ok()) << watcher.Error();
  EXPECT_TRUE(Drain(watcher).empty()) << "files already there are no change";
  // An editor's save: a temporary written beside the file, renamed over it.
  folder.Write("kept.lua.swp", "2");
  fs::rename(folder / "kept.lua.swp", folder / "kept.lua");
  folder.Write("kept.lua", "3");
  fs::remove(folder / "gone.lua");
  EXPECT_EQ(Drain(watcher), (Paths{Path("gone.lua"), Path("kept.lua"), Path("kept.lua.swp")}));
  std::ifstream(folder / "kept.lua").get();
  EXPECT_TRUE(Drain(watcher).empty()) << "reading is no change";
}

TEST_F(FolderWatcherTest, FoldersMadeOrMovedInAreWatchedWithTheFilesAlreadyInThem) {
  FolderWatcher watcher(folder.Path().string());
  ASSERT_TRUE(watcher.Ok()) << watcher.Error();
  fs::create_directories(folder / "new/deep");
  folder.Write("new/deep/x.lua", "1");
  // A tree made elsewhere and moved in whole, as a checkout may.
  TempFolder outside;
  outside.Write("tree/sub/y.lua", "1");
  fs::rename(outside / "tree", folder / "moved");
  EXPECT_EQ(Drain(watcher), (Paths{Path("moved/sub/y.lua"), Path("new/deep/x.lua")}));

  folder.Write("new/deep/x.lua", "2");
  folder.Write("moved/sub/z.lua", "1");
  EXPECT_EQ(Drain(watcher), (Paths{Path("moved/sub/z.lua"), Path("new/deep/x.lua")}));

  // A folder moved out is no longer the watched tree's.
  fs::rename(folder / "moved", outside / "back");
  outside.Write("back/sub/y.lua", "2");
  EXPECT_TRUE(Drain(watcher).empty());
}

TEST_F(FolderWatcherTest, AFolderThatIsNotThereCannotBeWatched) {
  FolderWatcher watcher(folder / "missing");
  EXPECT_FALSE(watcher.Ok());
  EXPECT_EQ(watcher.Error(), "no folder at " + folder / "missing");
  EXPECT_TRUE(Drain(watcher).empty());
}

}  // namespace
}  // namespace sprout::engine::testing
