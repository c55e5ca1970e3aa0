/*
 * Decodes WAV bytes to 16-bit samples by walking the chunks after the 12-byte header: the format
 * chunk sets channels, frequency and bit width, the first data chunk ends the walk, and unknown
 * chunks are skipped.
 */
#include "engine/assets/AudioClip.h"

#include <cstring>

namespace sprout::engine {

namespace {

// Built from single bytes, so neither alignment nor the host's byte order matters.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::optional<PcmSound> Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return std::nullopt;
}

}  // namespace

std::optional<PcmSound> DecodeWav(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Fail(error, "not a WAV file");
  PcmSound sound;
  int bits = 0;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    size_t length = Le32(chunk + 4);
    size_t body = at + 8;
    // The loop condition keeps body within the file, so this subtraction cannot wrap.
    if (length > bytes.size() - body) return Fail(error, "WAV chunk runs past the end of the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) return Fail(error, "WAV format chunk too short");
      if (Le16(chunk + 8) != 1) return Fail(error, "WAV data is not PCM");
      sound.channels = Le16(chunk + 10);
      sound.frequency = int(Le32(chunk + 12));
      bits = Le16(chunk + 22);
      if (sound.channels < 1 || sound.frequency < 1 || (bits != 8 && bits != 16))
        return Fail(error, "unsupported WAV format");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "WAV data before its format");
      const uint8_t* data = chunk + 8;
      size_t count = bits == 16 ? length / 2 : length;
      sound.samples.resize(count);
      // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      for (size_t i = 0; i < count; ++i)
        sound.samples[i] = bits == 16 ? int16_t(Le16(data + 2 * i)) : int16_t((int(data[i]) - 128) << 8);
      return sound;
    }
    // Chunks are padded to an even length: a 5-byte body at 20 puts the next chunk at 26.
    at = body + length + (length & 1);
  }
  return Fail(error, "WAV file without data");
}

}  // namespace sprout::engine
