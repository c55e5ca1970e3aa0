#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/assets/AudioClip.h"

namespace sprout::engine {

// The most samples a clip may decode to (fifteen minutes of 48 kHz stereo); the file's own
// claims are never trusted for more, since a small compressed file can expand without bound.
inline constexpr int64_t kMaxClipSamples = int64_t(15) * 60 * 48000 * 2;

// A WAV, Ogg Vorbis, FLAC or MP3 file as 16-bit PCM with at most two channels (further ones are
// dropped), resampled to `rate` (0 keeps the file's rate). None, and the reason, for an unknown
// format, a corrupt or truncated file, or one without samples.
std::optional<PcmSound> DecodeClip(std::span<const uint8_t> bytes, int rate, std::string* error = nullptr);

}  // namespace sprout::engine
