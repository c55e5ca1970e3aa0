// PNG and JPEG decoding on arbitrary bytes: none with a reason, or an image within the size caps
// whose pixels fill it exactly; a decoded image encodes to a PNG that decodes to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/assets/ImageLimits.h"
#include "engine/assets/PngCodec.h"
#include "util/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout;
  std::string error;
  const auto image = DecodeImage(std::span(data, size), &error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (engine::ImageSizeRefusal(uint64_t(image->width), uint64_t(image->height))) std::abort();
  if (image->pixels.size() != size_t(image->width) * size_t(image->height) * 4) std::abort();
  const auto again = engine::DecodePng(engine::EncodePng(*image), &error);
  if (!again || again->width != image->width || again->height != image->height || again->pixels != image->pixels)
    std::abort();
  return 0;
}
