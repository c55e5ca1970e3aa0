#include "util/ImageDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "engine/assets/ImageLimits.h"

namespace sprout {

namespace {

// libjpeg reports fatal errors through a callback that must not return: jump back out instead.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->escape, 1);
}

void Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

}  // namespace

std::optional<engine::RgbaImage> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  jpeg_decompress_struct info{};
  JpegError failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnJpegError;
  failure.manager.output_message = [](j_common_ptr) {};  // warnings stay quiet
  // The jump back skips destructors, so everything with one lives on the heap, made before it.
  struct Work {
    engine::RgbaImage image;
    std::vector<uint8_t> row;
  };
  Work* work = new Work();
  if (setjmp(failure.escape)) {
    jpeg_destroy_decompress(&info);
    delete work;
    Fail(error, std::string("not a readable JPEG: ") + failure.message);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // A header of a few bytes can claim any size: refuse before the decoder allocates for it.
  if (auto refusal = engine::ImageSizeRefusal(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    delete work;
    Fail(error, *refusal);
    return std::nullopt;
  }
  // Multi-scan images keep every coefficient in memory while decoding; bound that too.
  info.mem->max_memory_to_use = long(engine::kMaxImageBytes);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  engine::RgbaImage& image = work->image;
  image.width = int(info.output_width);
  image.height = int(info.output_height);
  image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
  work->row.resize(size_t(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    size_t y = info.output_scanline;
    JSAMPROW rows[1] = {work->row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    const uint8_t* in = work->row.data();
    uint8_t* out = image.pixels.data() + y * size_t(image.width) * 4;
    for (size_t x = 0; x < info.output_width; ++x) {
      out[4 * x] = in[3 * x];
      out[4 * x + 1] = in[3 * x + 1];
      out[4 * x + 2] = in[3 * x + 2];
      out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  engine::RgbaImage result = std::move(image);
  delete work;
  return result;
}

std::optional<engine::RgbaImage> DecodeImage(std::span<const uint8_t> bytes, std::string* error) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  auto startsWith = [&](std::span<const uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (startsWith(kPng)) return engine::DecodePng(bytes, error);
  if (startsWith(kJpeg)) return DecodeJpeg(bytes, error);
  Fail(error, "neither PNG nor JPEG");
  return std::nullopt;
}

}  // namespace sprout
