// Image headers that claim huge sizes are refused before the pixels are allocated.
#include <gtest/gtest.h>
#include <zlib.h>

#include "ImageBytes.h"
#include "fixtures/AllocationWatch.h"
#include "util/ImageDecoder.h"

namespace sprout::testing {
namespace {

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

// A real small JPEG whose frame header claims another size (the scan data stays tiny).
std::vector<uint8_t> JpegClaiming(uint32_t width, uint32_t height) {
  auto bytes = Jpeg(8, 8, 10, 20, 30);
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      PutBigEndian(bytes, i + 5, height, 2);
      PutBigEndian(bytes, i + 7, width, 2);
      return bytes;
    }
  }
  ADD_FAILURE() << "no baseline frame header";
  return bytes;
}

// A real small PNG whose header chunk claims another size, its CRC mended.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  auto bytes = Png(8, 8);
  PutBigEndian(bytes, 16, width, 4);
  PutBigEndian(bytes, 20, height, 4);
  PutBigEndian(bytes, 29, uint32_t(crc32(0, bytes.data() + 12, 17)), 4);
  return bytes;
}

TEST(ImageCaps, HugeClaimsAreRefusedBeforeAnythingLargeIsAllocated) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"JPEG of 8464 x 19200", JpegClaiming(8464, 19200), "a side"},
      {"JPEG of 12000 x 12000", JpegClaiming(12000, 12000), "MiB decoded"},
      {"PNG of 20000 x 8", PngClaiming(20000, 8), "a side"},
      {"PNG of 9000 x 9000", PngClaiming(9000, 9000), "MiB decoded"},
  };
  for (const auto& c : cases) {
    std::string error;
    AllocationWatch watch;
    EXPECT_FALSE(DecodeImage(c.bytes, &error)) << c.what;
    EXPECT_LT(watch.Largest(), size_t(16) << 20) << c.what;
    EXPECT_NE(error.find("refused"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ImageCaps, ImagesAtTheSideLimitStillDecode) {
  for (const auto& bytes : {Png(16384, 2), Jpeg(2, 16384, 1, 2, 3)}) {
    std::string error;
    auto image = DecodeImage(bytes, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(size_t(image->width) * size_t(image->height), 16384u * 2u);
  }
}

}  // namespace
}  // namespace sprout::testing
