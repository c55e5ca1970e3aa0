#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sprout::engine {

// 8-bit RGBA pixels, rows from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// PNG in and out of memory. Decode gives none (and the reason) for anything that is not a PNG.
std::optional<RgbaImage> DecodePng(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::vector<uint8_t> EncodePng(const RgbaImage& image);

}  // namespace sprout::engine
