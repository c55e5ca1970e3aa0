#pragma once

#include <cstdint>
#include <vector>

namespace sprout::engine {

// A camera's drawn picture: premultiplied 32-bit ARGB pixels, rows from the top.
struct RenderImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  RenderImage() = default;
  RenderImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

}  // namespace sprout::engine
