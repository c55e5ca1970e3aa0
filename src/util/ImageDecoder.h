#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/assets/PngCodec.h"

namespace sprout {

// PNG or JPEG bytes to RGBA pixels, told apart by their signature. None, with the reason in
// `error`, for anything else or for damaged data.
std::optional<engine::RgbaImage> DecodeImage(std::span<const uint8_t> bytes, std::string* error = nullptr);

std::optional<engine::RgbaImage> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace sprout
