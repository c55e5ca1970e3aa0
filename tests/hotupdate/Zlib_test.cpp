/*
 * Checks ZlibHelper in both directions against Python's zlib, then against itself, then with
 * damaged input. The one-call pair, the stream pair and the Lua string pair must all give back
 * exactly what went in. Damaged or shortened streams must raise ZlibError rather than return
 * partial data.
 */
#include "hotupdate/ZlibHelper.h"

#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"

namespace sprout {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::RunPython;
using testing::TempFolder;
using testing::WriteBytes;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The last piece
// usually overshoots and is cut to the exact size.
std::vector<uint8_t> MixedData(size_t size) {
  // Text-like runs with random bytes between them, so deflate has both matches and literals.
  std::mt19937 random(11);
  std::vector<uint8_t> data;
  const std::string words[] = {"sprout ", "hot update ", "file list ", "{\"name\":\"Lua/main\"} "};
  while (data.size() < size) {
    const auto& w = words[random() % 4];
    data.insert(data.end(), w.begin(), w.end());
    if (random() % 3 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  data.resize(size);
  return data;
}

TEST(ZlibHelperTest, InflatesStreamsMadeByPythonAtEveryLevel) {
  TempFolder dir;
  const auto data = MixedData(300000);
  WriteBytes(dir / "plain", data);
  // Level 0 only stores the data, while the others use real deflate blocks, so both block kinds
  // are read.
  ASSERT_EQ(RunPython("import sys,zlib\n"
                      "d=open(sys.argv[1]+'/plain','rb').read()\n"
                      "for lvl in (0,1,6,9): open(sys.argv[1]+'/z%d'%lvl,'wb').write(zlib.compress(d,lvl))\n",
                      {dir.path().string()}),
            0);
  for (const int level : {0, 1, 6, 9}) {
    EXPECT_EQ(ZlibHelper::Uncompress(ReadBytes(dir / ("z" + std::to_string(level)))), data) << "level " << level;
  }
}

TEST(ZlibHelperTest, PythonInflatesOurStreamsWithHeaderAndAdler) {
  TempFolder dir;
  const auto data = MixedData(200000);
  WriteBytes(dir / "plain", data);
  const auto compressed = ZlibHelper::Compress(data);
  // Two header bytes and four Adler-32 bytes are the least a stream can have; this also guards the
  // indexing below.
  ASSERT_GE(compressed.size(), 6u);
  EXPECT_EQ(compressed[0], 0x78);  // deflate, 32 KiB window
  EXPECT_EQ(compressed[1], 0x9C);  // default level
  WriteBytes(dir / "ours", compressed);
  WriteBytes(dir / "ours-stream", ZlibHelper::compressBytes(data));
  EXPECT_EQ(RunPython("import sys,zlib\n"
                      "d=open(sys.argv[1]+'/plain','rb').read()\n"
                      "for f in ('ours','ours-stream'):\n"
                      "  assert zlib.decompress(open(sys.argv[1]+'/'+f,'rb').read())==d, f\n",
                      {dir.path().string()}),
            0);
}

TEST(ZlibHelperTest, RoundTripsEverySize) {
  // The sizes sit on and around 1024 to catch errors where a buffer is exactly full, plus the
  // empty and one-byte cases.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{70000}}) {
    const auto data = MixedData(size);
    EXPECT_EQ(ZlibHelper::Uncompress(ZlibHelper::Compress(data)), data) << size;
    EXPECT_EQ(ZlibHelper::deCompressBytes(ZlibHelper::compressBytes(data)), data) << size;
    const std::string text(data.begin(), data.end());
    EXPECT_EQ(ZlibHelper::deCompressLuaBytes(ZlibHelper::compressLuaBytes(text)), text) << size;
  }
  // Highly compressible input grows the output far beyond the input's length.
  const std::vector<uint8_t> zeros(5'000'000, 0);
  EXPECT_EQ(ZlibHelper::Uncompress(ZlibHelper::Compress(zeros)), zeros);
}

TEST(ZlibHelperTest, CorruptStreamsFailInsteadOfLoopingOrLying) {
  const auto good = ZlibHelper::Compress(MixedData(5000));
  auto badHeader = good;
  // The two header bytes read as one number must divide by 31. 0x789C is 30876 = 31 * 996, while
  // 0x799C is 31132 and leaves 8.
  badHeader[0] = 0x79;
  auto badAdler = good;
  badAdler.back() ^= 0x01;
  auto badData = good;
  badData[good.size() / 2] ^= 0xFF;
  // Dropping the header and the checksum leaves bare deflate data, which must not be accepted as a
  // zlib stream.
  const std::vector<uint8_t> rawDeflate(good.begin() + 2, good.end() - 4);
  for (const auto* input : std::initializer_list<const std::vector<uint8_t>*>{&badHeader, &badAdler, &rawDeflate}) {
    EXPECT_THROW(ZlibHelper::Uncompress(*input), ZlibError);
    EXPECT_THROW(ZlibHelper::deCompressBytes(*input), ZlibError);
  }
  EXPECT_ANY_THROW({
    // A flipped byte in the middle is caught by deflate itself or by the Adler-32 check.
    const auto out = ZlibHelper::Uncompress(badData);
    (void)out;
  });
  // Every proper prefix is tried, from empty to one byte short. The last cuts hold all the data
  // and lack only part of the checksum, and still must fail.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(ZlibHelper::Uncompress(prefix), ZlibError) << "cut at " << cut;
  }
  const std::vector<uint8_t> prefix(good.begin(), good.end() - 1);
  EXPECT_THROW(ZlibHelper::deCompressBytes(prefix), ZlibError);
}

}  // namespace
}  // namespace sprout
