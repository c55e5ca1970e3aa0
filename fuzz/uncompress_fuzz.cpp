// Uncompress on arbitrary bytes fails with ZlibError or decodes; Compress always round-trips.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hotupdate/ZlibHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    sprout::ZlibHelper::Uncompress(bytes);
  } catch (const sprout::ZlibError&) {
  }
  const auto packed = sprout::ZlibHelper::Compress(bytes);
  const auto unpacked = sprout::ZlibHelper::Uncompress(packed);
  if (unpacked.size() != size || !std::equal(unpacked.begin(), unpacked.end(), data)) __builtin_trap();
  return 0;
}
