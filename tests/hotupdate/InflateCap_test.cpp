// Inflating is held to the build setting inflate_limit_bytes: a small hostile stream claiming
// gigabytes is refused with a clear error before it takes more than the limit.
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/BuildSettings.h"
#include "fixtures/AllocationWatch.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ScriptFileCodec.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {
namespace {

using testing::AllocationWatch;

// A zlib stream of `mebibytes` MiB of zeros, built in milliseconds: after a full flush deflate
// starts afresh, so the block for one MiB of zeros can simply be repeated.
std::vector<uint8_t> ZeroBomb(uint32_t mebibytes) {
  const std::vector<uint8_t> zeros(1 << 20, 0);
  z_stream zs{};
  EXPECT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
  std::vector<uint8_t> chunk(64 * 1024);
  auto flushOneMebibyte = [&] {
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = uInt(zeros.size());
    zs.next_out = chunk.data();
    zs.avail_out = uInt(chunk.size());
    EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    return std::vector<uint8_t>(chunk.data(), zs.next_out);
  };
  std::vector<uint8_t> stream = flushOneMebibyte();  // header and the first block
  const std::vector<uint8_t> block = flushOneMebibyte();
  deflateEnd(&zs);
  for (uint32_t i = 1; i < mebibytes; ++i) stream.insert(stream.end(), block.begin(), block.end());
  const uint8_t lastEmptyBlock[] = {0x03, 0x00};  // fixed Huffman, final, end of block only
  stream.insert(stream.end(), std::begin(lastEmptyBlock), std::end(lastEmptyBlock));
  // Adler-32 of zeros: the sum stays 1, the second sum counts the bytes.
  const uint32_t adler = uint32_t((uint64_t(mebibytes) << 20) % 65521) << 16 | 1;
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(uint8_t(adler >> shift));
  return stream;
}

class InflateCapTest : public ::testing::Test {
 protected:
  void TearDown() override { BuildSettings::Use(BuildSettings()); }
  static void UseLimit(uint64_t limit) {
    BuildSettings settings;
    settings.inflate_limit_bytes = limit;
    BuildSettings::Use(settings);
  }
};

TEST_F(InflateCapTest, TheBombIsAWellFormedStream) {
  EXPECT_EQ(ZlibHelper::Uncompress(ZeroBomb(3), UINT64_MAX), std::vector<uint8_t>(3 << 20, 0));
}

TEST_F(InflateCapTest, OutputUpToTheLimitInflatesAndOneByteMoreIsRefused) {
  const std::vector<uint8_t> data(100000, 'x');
  const auto stream = ZlibHelper::Compress(data);
  struct Case {
    uint64_t limit;
    bool accepted;
  } cases[] = {{100000, true}, {99999, false}, {1, false}, {UINT64_MAX, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    UseLimit(c.limit);
    if (c.accepted) {
      EXPECT_EQ(ZlibHelper::Uncompress(stream), data);
      EXPECT_EQ(ZlibHelper::deCompressBytes(stream), data);
    } else {
      EXPECT_THROW(ZlibHelper::Uncompress(stream), ZlibError);
      EXPECT_THROW(ZlibHelper::deCompressBytes(stream), ZlibError);
    }
  }
}

TEST_F(InflateCapTest, AThreeMegabyteBombAsTheServerListIsRefusedWithinTheDefaultLimit) {
  const auto bomb = ZeroBomb(3000);  // 3 GiB of zeros
  ASSERT_LT(bomb.size(), 4u << 20);
  FileInfoDictionary records;
  AllocationWatch watch;
  try {
    JsonResTool::LoadPathFile(FileSourceType::Server, bomb, records);
    ADD_FAILURE() << "the bomb was read";
  } catch (const FileListError& e) {
    EXPECT_NE(std::string(e.what()).find("more than the limit of 268435456 bytes"), std::string::npos) << e.what();
  }
  EXPECT_LE(watch.Largest(), (256u << 20) + 1);
  EXPECT_TRUE(records.empty());
}

TEST_F(InflateCapTest, TheStreamCopyRefusesTheBombWithinTheDefaultLimitToo) {
  const auto bomb = ZeroBomb(3000);
  AllocationWatch watch;
  EXPECT_THROW(ZlibHelper::deCompressBytes(bomb), ZlibError);
  EXPECT_LE(watch.Largest(), (256u << 20) + 1);
}

TEST_F(InflateCapTest, AScriptFileIsHeldToTheLimitToo) {
  const std::string source = "return 'a script of some length' -- " + std::string(5000, '-');
  const auto file = ScriptFileCodec::Encode(std::span(reinterpret_cast<const uint8_t*>(source.data()), source.size()),
                                            "key", "iv");
  UseLimit(4096);
  EXPECT_FALSE(ScriptFileCodec::Decode(file, "key", "iv"));
  UseLimit(8192);
  const auto plain = ScriptFileCodec::Decode(file, "key", "iv");
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), source);
}

}  // namespace
}  // namespace sprout
