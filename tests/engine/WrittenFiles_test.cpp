/*
 * Checks the shared list of files written but not yet flushed to disk: which writers put a path on
 * it, and what a flush does with the paths it holds. The list is reached through static calls and
 * so outlasts a single test, which is why the fixture empties it with a flush before a test body
 * counts anything. A test then writes or notes files in its own temporary folder, reads the count,
 * and flushes.
 */
#include "engine/WrittenFiles.h"

#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "TempFolder.h"
#include "WebRequestFixture.h"
#include "engine/AtomicWrite.h"
#include "engine/WebRequest.h"

namespace sprout::engine {
namespace {

using testing::LoopbackHttpServer;
using testing::QuietLog;
using testing::ReceivedRequest;
using testing::Reply;
using testing::StepUntilDone;
using testing::TempFolder;

class WrittenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(WrittenFiles::FlushNoted(error)) << error;
  }
  QuietLog quiet;
  TempFolder folder;
};

TEST_F(WrittenFilesTest, WritersThatSkipTheirFlushNoteWhatTheyWrote) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(folder / "durable.txt", "x", error, /*durable=*/true));
  EXPECT_EQ(WrittenFiles::Pending(), 0u) << "a durable write needs no later flush";
  ASSERT_TRUE(WriteFileAtomically(folder / "later.txt", "x", error, /*durable=*/false));
  EXPECT_EQ(WrittenFiles::Pending(), 1u);

  LoopbackHttpServer server([](const ReceivedRequest&) { return Reply{200, "OK", {}, "body", {}}; });
  auto download = WebRequest::Get(server.Url("/a"));
  download->SetDownloadFile(folder / "a.bin");
  download->Send();
  ASSERT_TRUE(StepUntilDone(*download));
  // The count rises from 1 to 2, so a plain download has been noted by the time its request is
  // done.
  EXPECT_EQ(WrittenFiles::Pending(), 2u);

  // A deferred replace is noted when it replaces, not when it arrives.
  auto deferred = WebRequest::Get(server.Url("/b"));
  deferred->SetDownloadFile(folder / "b.bin");
  deferred->DeferReplace();
  deferred->Send();
  ASSERT_TRUE(StepUntilDone(*deferred));
  EXPECT_EQ(WrittenFiles::Pending(), 2u);
  ASSERT_TRUE(deferred->ReplaceDownloadFile(error)) << error;
  EXPECT_EQ(WrittenFiles::Pending(), 3u);
}

TEST_F(WrittenFilesTest, AFlushForgetsWhatItFlushedAndKeepsWhatItCouldNot) {
  const std::string kept = folder.Write("sub/kept.txt", "kept");
  const std::string removed = folder.Write("removed.txt", "gone");
  WrittenFiles::Note(kept);
  WrittenFiles::Note(removed);
  // The path is noted but its file is gone by the time of the flush, which has to count as success
  // and drop the note.
  std::filesystem::remove(removed);
  std::string error;
  EXPECT_TRUE(WrittenFiles::FlushNoted(error)) << error;
  EXPECT_EQ(WrittenFiles::Pending(), 0u);

  // A path through a file cannot be flushed: the flush says so and the note stays for the next.
  const std::string notAFolder = folder.Write("plain", "x");
  // Here the parent is a regular file, unlike the removed file above, whose folder still exists.
  WrittenFiles::Note(notAFolder + "/inside.txt");
  EXPECT_FALSE(WrittenFiles::FlushNoted(error));
  EXPECT_NE(error.find("inside.txt"), std::string::npos) << error;
  EXPECT_EQ(WrittenFiles::Pending(), 1u);
  // With the plain file gone the noted path is merely missing, so the kept note now flushes and
  // the shared list ends empty.
  std::filesystem::remove(notAFolder);
  EXPECT_TRUE(WrittenFiles::FlushNoted(error)) << error;
}

// A batch large enough to be flushed on several threads: a failure on any of them is reported and
// every note stays.
TEST_F(WrittenFilesTest, ALargeBatchReportsAFailureFromAnyOfItsFlushingThreads) {
  constexpr int kFiles = 1100;
  for (int i = 0; i < kFiles; ++i) WrittenFiles::Note(folder.Write("many/f" + std::to_string(i), "x"));
  const std::string notAFolder = folder.Write("plain", "x");
  WrittenFiles::Note(notAFolder + "/inside.txt");
  std::string error;
  EXPECT_FALSE(WrittenFiles::FlushNoted(error));
  EXPECT_NE(error.find("inside.txt"), std::string::npos) << error;
  // All 1101 notes stay, including the 1100 whose files could be flushed, so a retry covers the
  // whole batch.
  EXPECT_EQ(WrittenFiles::Pending(), size_t(kFiles) + 1);
  std::filesystem::remove(notAFolder);
  EXPECT_TRUE(WrittenFiles::FlushNoted(error)) << error;
  EXPECT_EQ(WrittenFiles::Pending(), 0u);
}

}  // namespace
}  // namespace sprout::engine
