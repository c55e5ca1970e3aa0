/*
 * Builds small in-memory images for decoder tests, so that no image files are needed. The JPEG
 * builder drives libjpeg directly and takes its colour from the caller; the PNG one fills an RGBA
 * buffer with a fixed opaque red and hands it to the engine's encoder.
 */
#pragma once

// Encoded images for the tests: solid colours written by the real encoders.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/assets/PngCodec.h"

namespace sprout::testing {

// A solid-colour JPEG written with libjpeg.
inline std::vector<uint8_t> Jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // Starting from null and zero makes jpeg_mem_dest allocate the buffer itself, growing it as
  // needed; ownership then passes to this function.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[3 * x] = r;
    row[3 * x + 1] = g;
    row[3 * x + 2] = b;
  }
  // libjpeg advances next_scanline with each row written, which ends the loop. The same row buffer
  // serves for every line because the colour is solid.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied only after jpeg_finish_compress, which flushes the data and sets the final pointer and
  // size. The buffer comes from malloc, hence free.
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

inline std::vector<uint8_t> Png(int width, int height) {
  engine::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0)};
  for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = 200, image.pixels[i + 3] = 255;
  return engine::EncodePng(image);
}

}  // namespace sprout::testing
