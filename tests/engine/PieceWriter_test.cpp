#include "engine/PieceWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>

#include "TempFolder.h"
#include "engine/WorkerThreads.h"

namespace sprout::engine {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;

// Pieces of uneven sizes, each of its own byte, so one written at another's offset shows.
std::string Piece(int i) { return std::string(1 + (i * 7919) % 70000, static_cast<char>('a' + i % 26)); }

// Four threads write the pieces in whatever order they get to them; the continuation reads the
// file, so it sees every piece in place only if it runs after the last write.
TEST(PieceWriter, PiecesWrittenOnThreadsLandAtTheirOffsetsBeforeTheContinuationRuns) {
  TempFolder folder;
  const std::string path = folder / "body";
  std::string expected;
  std::promise<std::string> seen;
  {
    WorkerThreads threads(4);
    PieceWriter writer(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    writer.WriteOn(threads);
    for (int i = 0; i < 300; ++i) {
      expected += Piece(i);
      ASSERT_TRUE(writer.Append(Piece(i)));
    }
    writer.WhenWritten([&] { seen.set_value(ReadWholeFile(path)); });
    auto result = seen.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(writer.Failure(), 0);
    const std::string onDisk = result.get();
    ASSERT_EQ(onDisk.size(), expected.size());
    EXPECT_TRUE(onDisk == expected) << "a piece is out of place";
  }
}

// A full disk: queued writes report it once written; without threads the piece that fails says so.
TEST(PieceWriter, AFailedWriteIsReported) {
  {
    WorkerThreads threads(2);
    PieceWriter writer(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    writer.WriteOn(threads);
    writer.Append("queued piece");
    std::promise<void> written;
    writer.WhenWritten([&] { written.set_value(); });
    ASSERT_EQ(written.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(writer.Failure(), ENOSPC);
  }
  PieceWriter direct(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  EXPECT_FALSE(direct.Append("written at once"));
  EXPECT_EQ(direct.Failure(), ENOSPC);
}

}  // namespace
}  // namespace sprout::engine
