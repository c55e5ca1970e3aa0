/*
 * Converts between PNG data and RGBA pixels with libpng's simplified API. Decoding goes in two
 * stages: the header is read and its size checked, and pixel memory is taken only after that.
 */
#include "engine/assets/PngCodec.h"

#include <png.h>

#include <cstring>

#include "engine/assets/ImageLimits.h"

namespace sprout::engine {

std::optional<RgbaImage> DecodePng(std::span<const uint8_t> bytes, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Prefers libpng's own message to the given reason and frees the state libpng holds between the
  // begin and finish calls.
  auto fail = [&](const char* reason) -> std::optional<RgbaImage> {
    if (error) *error = image.message[0] ? image.message : reason;
    png_image_free(&image);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("empty image data");
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return fail("not a PNG image");
  if (auto refusal = ImageSizeRefusal(image.width, image.height)) {
    if (error) *error = *refusal;
    png_image_free(&image);
    return std::nullopt;
  }
  // Must be set before PNG_IMAGE_SIZE, which depends on it: a 2 x 3 image in RGBA takes 2 * 3 * 4
  // = 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return fail("damaged PNG image");
  return out;
}

// The pixels must hold width * height * 4 bytes, since libpng reads that many from the pointer.
// Failure gives an empty vector.
std::vector<uint8_t> EncodePng(const RgbaImage& source) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(source.width);
  image.height = png_uint_32(source.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call only measures; the second writes and sets `size` to the bytes used.
  if (!png_image_write_get_memory_size(image, size, 0, source.pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, source.pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace sprout::engine
