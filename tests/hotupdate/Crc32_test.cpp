#include "hotupdate/ACrc32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <random>

#include "TestSupport.h"

namespace sprout {
namespace {

using testing::Bytes;

class ExposedCrc : public ACrc32 {
 public:
  using ACrc32::ACrc32;
  using ACrc32::HashCore;
  using ACrc32::HashFinal;
};

TEST(ACrc32Test, PublishedCheckValueAndEmptyInput) {
  const auto check = Bytes("123456789");
  EXPECT_EQ(ACrc32::Compute(check), 0xCBF43926u);
  EXPECT_EQ(ACrc32::Compute(ACrc32::DefaultSeed, check), 0xCBF43926u);
  EXPECT_EQ(ACrc32::Compute(ACrc32::DefaultPolynomial, ACrc32::DefaultSeed, check), 0xCBF43926u);
  EXPECT_EQ(ACrc32::Compute(std::vector<uint8_t>{}), 0u);

  ExposedCrc crc;
  EXPECT_EQ(crc.HashFinal(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  crc.Initialize();
  crc.HashCore(check, 0, static_cast<int32_t>(check.size()));
  EXPECT_EQ(crc.HashFinal(), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
  EXPECT_EQ(crc.Hash(), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
}

TEST(ACrc32Test, MatchesZlibOverRandomDataFedInPieces) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(100000);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  const uint32_t expected = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(ACrc32::Compute(data), expected);

  ACrc32 crc;
  for (size_t start = 0; start < data.size(); start += 999) {
    crc.TransformBlock(data, static_cast<int32_t>(start), static_cast<int32_t>(std::min<size_t>(999, data.size() - start)));
  }
  const auto bytes = crc.TransformFinalBlock();
  EXPECT_EQ((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3], expected);
}

TEST(ACrc32Test, HashCoreWithAStartHashesExactlyThatRange) {
  const auto buffer = Bytes("xx123456789yy");
  ExposedCrc crc;
  crc.HashCore(buffer, 2, 9);
  const auto hash = crc.HashFinal();
  EXPECT_EQ(hash, (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
  EXPECT_THROW(crc.HashCore(buffer, 10, 9), std::out_of_range);
  EXPECT_THROW(crc.HashCore(buffer, -1, 2), std::out_of_range);
}

TEST(ACrc32Test, SeedIsLoadedUnchangedAndOtherPolynomialsWork) {
  const auto check = Bytes("123456789");
  // zlib takes its running value complemented, so register seed S is zlib's value ~S.
  for (const uint32_t seed : {0u, 0x12345678u}) {
    EXPECT_EQ(ACrc32::Compute(seed, check), static_cast<uint32_t>(crc32(~seed, check.data(), 9))) << seed;
  }
  // CRC-32C (Castagnoli), reflected polynomial 0x82F63B78: published check value 0xE3069283.
  EXPECT_EQ(ACrc32::Compute(0x82F63B78u, ACrc32::DefaultSeed, check), 0xE3069283u);
  ACrc32 castagnoli(0x82F63B78u, ACrc32::DefaultSeed);
  const auto hash = castagnoli.ComputeHash(check);
  EXPECT_EQ(hash, (std::array<uint8_t, 4>{0xE3, 0x06, 0x92, 0x83}));
}

}  // namespace
}  // namespace sprout
