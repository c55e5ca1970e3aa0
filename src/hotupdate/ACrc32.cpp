/*
 * Computes CRC-32 by table lookup, step by step on an object or in one static call; both routes
 * meet in CalculateHash. The object keeps the uninverted register in hash, and finalising inverts
 * a copy. Since finalising leaves the register as it was, call Initialize before feeding the
 * blocks of another message.
 */
#include "hotupdate/ACrc32.h"

#include <atomic>
#include <stdexcept>

namespace sprout {

namespace {
// Built on first need and then shared; two threads racing to build it build identical tables.
std::atomic<std::shared_ptr<const ACrc32::Table>> defaultTable;
}  // namespace

ACrc32::ACrc32() : seed(DefaultSeed), table(InitializeTable(DefaultPolynomial)) { Initialize(); }

ACrc32::ACrc32(uint32_t polynomial, uint32_t seed) : seed(seed), table(InitializeTable(polynomial)) { Initialize(); }

void ACrc32::TransformBlock(std::span<const uint8_t> buffer, int32_t start, int32_t length) {
  HashCore(buffer, start, length);
}

std::array<uint8_t, 4> ACrc32::TransformFinalBlock() { return HashFinal(); }

std::array<uint8_t, 4> ACrc32::ComputeHash(std::span<const uint8_t> buffer) {
  Initialize();
  HashCore(buffer, 0, static_cast<int32_t>(buffer.size()));
  return HashFinal();
}

void ACrc32::HashCore(std::span<const uint8_t> buffer, int32_t start, int32_t length) {
  hash = CalculateHash(*table, hash, buffer, start, length);
}

std::array<uint8_t, 4> ACrc32::HashFinal() {
  finalHash = UInt32ToBigEndianBytes(~hash);
  return finalHash;
}

uint32_t ACrc32::Compute(std::span<const uint8_t> buffer) { return Compute(DefaultSeed, buffer); }

uint32_t ACrc32::Compute(uint32_t seed, std::span<const uint8_t> buffer) {
  return Compute(DefaultPolynomial, seed, buffer);
}

// Only the default polynomial has a shared table; with another one, all 256 entries are rebuilt on
// each call.
uint32_t ACrc32::Compute(uint32_t polynomial, uint32_t seed, std::span<const uint8_t> buffer) {
  return ~CalculateHash(*InitializeTable(polynomial), seed, buffer, 0, static_cast<int32_t>(buffer.size()));
}

std::shared_ptr<const ACrc32::Table> ACrc32::InitializeTable(uint32_t polynomial) {
  if (polynomial == DefaultPolynomial) {
    if (auto shared = defaultTable.load()) return shared;
  }
  auto built = std::make_shared<Table>();
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    // Eight shifts, applying the polynomial whenever a 1 bit drops out: entry 0 stays 0, and entry
    // 128 ends as the polynomial itself.
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ polynomial : v >> 1;
    (*built)[i] = v;
  }
  if (polynomial == DefaultPolynomial) defaultTable.store(built);
  return built;
}

uint32_t ACrc32::CalculateHash(const Table& table, uint32_t seed, std::span<const uint8_t> buffer, int32_t start,
                               int32_t size) {
  // Signs are tested before the casts, which would turn a negative value into a huge one. The
  // largest possible sum, 4294967294, fits even a 32-bit size_t.
  if (start < 0 || size < 0 || static_cast<size_t>(start) + static_cast<size_t>(size) > buffer.size()) {
    throw std::out_of_range("ACrc32: range outside the buffer");
  }
  uint32_t reg = seed;
  for (const uint8_t b : buffer.subspan(start, size)) reg = table[(reg ^ b) & 0xFF] ^ (reg >> 8);
  return reg;
}

std::array<uint8_t, 4> ACrc32::UInt32ToBigEndianBytes(uint32_t x) {
  return {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 8),
          static_cast<uint8_t>(x)};
}

}  // namespace sprout
