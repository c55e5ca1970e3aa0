#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sprout {

// CRC-32 over a reflected polynomial, as an incremental hasher (initialise, feed blocks, finalise)
// and as one-shot Compute calls. With the defaults it is the CRC-32 of zlib, PNG and zip.
class ACrc32 {
 public:
  using Table = std::array<uint32_t, 256>;

  static constexpr uint32_t DefaultPolynomial = 0xEDB88320u;
  static constexpr uint32_t DefaultSeed = 0xFFFFFFFFu;

  ACrc32();
  ACrc32(uint32_t polynomial, uint32_t seed);

  void Initialize() { hash = seed; }

  // The incremental hasher's public face: feed a range (bounds-checked), then take the result.
  void TransformBlock(std::span<const uint8_t> buffer, int32_t start, int32_t length);
  std::array<uint8_t, 4> TransformFinalBlock();
  // Initialize, feed all of buffer, finalise.
  std::array<uint8_t, 4> ComputeHash(std::span<const uint8_t> buffer);
  // The last finalised value, big-endian.
  const std::array<uint8_t, 4>& Hash() const { return finalHash; }

  static uint32_t Compute(std::span<const uint8_t> buffer);
  static uint32_t Compute(uint32_t seed, std::span<const uint8_t> buffer);
  static uint32_t Compute(uint32_t polynomial, uint32_t seed, std::span<const uint8_t> buffer);

 protected:
  void HashCore(std::span<const uint8_t> buffer, int32_t start, int32_t length);
  std::array<uint8_t, 4> HashFinal();

 private:
  static std::shared_ptr<const Table> InitializeTable(uint32_t polynomial);
  static uint32_t CalculateHash(const Table& table, uint32_t seed, std::span<const uint8_t> buffer, int32_t start,
                                int32_t size);
  static std::array<uint8_t, 4> UInt32ToBigEndianBytes(uint32_t x);

  uint32_t hash = 0;
  uint32_t seed = DefaultSeed;
  std::shared_ptr<const Table> table;
  std::array<uint8_t, 4> finalHash{};
};

}  // namespace sprout
