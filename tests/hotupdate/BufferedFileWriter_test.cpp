#include "hotupdate/BufferedFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"

namespace sprout {
namespace {

// Write system calls made by this thread so far.
long WriteCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 31 + i / 251);
  return bytes;
}

TEST(BufferedFileWriterTest, PiecesOfAnySizeArriveWholeAndInOrder) {
  testing::TempFolder folder;
  const std::string expected = Pattern(3 * 4096 + 123);
  // Pieces smaller than, equal to and larger than the 4 KiB buffer, and empty ones.
  const size_t pieces[] = {1, 0, 2048, 4096, 3, 9000, 0};
  BufferedFileWriter writer(4096);
  ASSERT_TRUE(writer.Open(folder / "out.bin"));
  size_t at = 0;
  for (size_t i = 0; at < expected.size(); ++i) {
    const size_t n = std::min(pieces[i % std::size(pieces)], expected.size() - at);
    ASSERT_TRUE(writer.Write(expected.data() + at, n));
    at += n;
  }
  ASSERT_TRUE(writer.Close()) << writer.Error();
  EXPECT_EQ(testing::ReadText(folder.path() / "out.bin"), expected);
}

TEST(BufferedFileWriterTest, SmallPiecesReachTheKernelABufferAtATime) {
  testing::TempFolder folder;
  const std::string piece = Pattern(2048);
  BufferedFileWriter writer(256 * 1024);
  ASSERT_TRUE(writer.Open(folder / "out.bin"));
  const long before = WriteCalls();
  ASSERT_GE(before, 0) << "no write count for this thread";
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(writer.Write(piece.data(), piece.size()));
  ASSERT_TRUE(writer.Close());
  // 1 MiB through a 256 KiB buffer: a few writes (four, or more where a write comes back short),
  // not one per 2 KiB piece.
  EXPECT_LT(WriteCalls() - before, 64);
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "out.bin"), 512u * 2048u);
}

TEST(BufferedFileWriterTest, FailuresAreReportedNotSwallowed) {
  testing::TempFolder folder;
  BufferedFileWriter missing(1024);
  EXPECT_FALSE(missing.Open(folder / "no/such/folder/out.bin"));
  EXPECT_NE(missing.Error().find("cannot write"), std::string::npos);
  EXPECT_FALSE(missing.Write("x", 1));

  // A full disk shows at the flush, whether that comes from a write or from Close.
  BufferedFileWriter full(1024);
  ASSERT_TRUE(full.Open("/dev/full"));
  EXPECT_TRUE(full.Write("abc", 3));
  EXPECT_FALSE(full.Close());
  EXPECT_NE(full.Error().find("No space"), std::string::npos) << full.Error();
}

}  // namespace
}  // namespace sprout
