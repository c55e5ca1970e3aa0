#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/assets/AudioClip.h"

namespace sprout::engine {

// Longest clip we decode; longer ones are refused before their samples are allocated.
inline constexpr double kMaxClipSeconds = 15 * 60;

// A WAV, Ogg Vorbis, FLAC or MP3 file as 16-bit PCM with at most two channels (further ones are
// dropped), resampled to `rate` (0 keeps the file's rate). None, and the reason, for an unknown
// format, a corrupt or truncated file, or one without samples.
std::optional<PcmSound> DecodeClip(std::span<const uint8_t> bytes, int rate, std::string* error = nullptr);

}  // namespace sprout::engine
