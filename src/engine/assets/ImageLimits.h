#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout::engine {

// Images come from outside (bundles, downloads): their header alone can claim any size, so the
// claim is checked before pixel memory is taken. No texture of the game comes close to these.
inline constexpr uint64_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;  // decoded RGBA

// None when width x height RGBA pixels may be decoded, else the reason.
inline std::optional<std::string> ImageSizeRefusal(uint64_t width, uint64_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width == 0 || height == 0) return "image of " + size + " pixels has no pixels";
  if (width > kMaxImageSide || height > kMaxImageSide)
    return "image of " + size + " pixels is refused: more than " + std::to_string(kMaxImageSide) + " pixels a side";
  if (width * height * 4 > kMaxImageBytes)
    return "image of " + size + " pixels is refused: more than " + std::to_string(kMaxImageBytes >> 20) +
           " MiB decoded";
  return std::nullopt;
}

}  // namespace sprout::engine
