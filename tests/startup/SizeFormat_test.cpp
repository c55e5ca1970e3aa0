/*
 * Pins the size texts shown during startup, which follow two different conventions: zip sizes
 * count a megabyte as 1000 KiB, file sizes as 1024 KiB. Both shorten to at most two decimals.
 */
#include "startup/SizeFormat.h"

#include <gtest/gtest.h>

namespace sprout {
namespace {

TEST(SizeFormat, ZipBytesUseTheThousandKibibyteMegabyte) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // One M is 1000 × 1024 = 1024000 bytes, so 1048576 gives 1.024 and shows as "1.02M". Below that,
  // whole kilobytes are cut and not rounded: 1023999 / 1024 is 999.999 and stays "999kb".
  for (const Case& c : {Case{0, "0kb"}, Case{1023, "0kb"}, Case{1023999, "999kb"}, Case{1024000, "1M"},
                        Case{1536000, "1.5M"}, Case{1048576, "1.02M"}, Case{2058240, "2.01M"},
                        Case{2053120, "2M"} /* 2.005, held as a double just below the half */})
    EXPECT_EQ(SizeFormat::Bytes(c.bytes), c.text) << c.bytes;
}

TEST(SizeFormat, KibibyteSizesOfTheFileStage) {
  struct Case {
    float kibibytes;
    const char* note;
    const char* progress;
  };
  // Below 1024 the progress text drops the fraction that the note keeps. From 1024 on both divide
  // by 1024, so 1536 is "1.5MB".
  for (const Case& c : {Case{0.5f, "0.5KB", "0KB"}, Case{1023.75f, "1023.75KB", "1023KB"}, Case{12, "12KB", "12KB"},
                        Case{1024, "1MB", "1MB"}, Case{1536, "1.5MB", "1.5MB"}, Case{204800, "200MB", "200MB"}}) {
    EXPECT_EQ(SizeFormat::SizeNote(c.kibibytes), c.note) << c.kibibytes;
    EXPECT_EQ(SizeFormat::Progress(c.kibibytes), c.progress) << c.kibibytes;
  }
}

// 1.125 lies midway between 1.12 and 1.13 and goes to the even 1.12, while 1.375 goes up to 1.38.
// 9.999 rounds to 10.00 and loses its zeros.
TEST(SizeFormat, HalvesGoToTheEvenNeighbourWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // Exact binary halves, so the rounding rule and not the representation decides.
  for (const Case& c : {Case{1.125, "1.12"}, Case{1.375, "1.38"}, Case{2.5, "2.5"}, Case{0.625, "0.62"},
                        Case{3.0, "3"}, Case{1.10, "1.1"}, Case{0.004, "0"}, Case{9.999, "10"}})
    EXPECT_EQ(SizeFormat::TwoDecimals(c.value), c.text) << c.value;
  EXPECT_EQ(SizeFormat::FixedTwoDecimals(50), "50.00");
}

}  // namespace
}  // namespace sprout
