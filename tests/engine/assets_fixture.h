/*
 * Builds test files in code: solid PNGs, PCM WAVs and zips. The first two return bytes that can go
 * into a folder, a bundle or a decoder, while WriteZip writes straight to disk.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <minizip/zip.h>

#include <utility>

#include "engine/assets/AssetSource.h"
#include "engine/assets/PngCodec.h"

namespace sprout::engine::testing {

// A solid-colour PNG of the given size.
inline std::vector<uint8_t> SolidPng(int width, int height, uint8_t red = 200) {
  RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {red, 10, 20, 255});
  return EncodePng(image);
}

// A 16-bit PCM WAV file.
inline std::vector<uint8_t> PcmWav(int channels, int frequency, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  // WAV numbers are little-endian, so the lowest byte goes first.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  uint32_t dataBytes = uint32_t(samples.size() * 2);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  tag("RIFF"); u32(36 + dataBytes); tag("WAVE");
  tag("fmt "); u32(16); u16(1); u16(uint16_t(channels)); u32(uint32_t(frequency));
  // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
  u32(uint32_t(frequency * channels * 2)); u16(uint16_t(channels * 2)); u16(16);
  tag("data"); u32(dataBytes);
  for (int16_t s : samples) u16(uint16_t(s));
  return out;
}

// A zip with exactly these entries (stored, not deflated, so tests can damage bytes in place).
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  for (auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(zip);
  }
  // Writes the zip's directory; without it readers would not recognise the archive.
  zipClose(zip, nullptr);
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace sprout::engine::testing
