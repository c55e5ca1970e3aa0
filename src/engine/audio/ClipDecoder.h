#pragma once

#include <cstdint>
#include <memory>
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

// The clip a file makes at `rate`: decoded whole, or kept encoded when the file states a length
// over AudioClip::StreamAbove(), then holding a copy of the bytes. None, and the reason, for a
// file that does not open.
std::shared_ptr<AudioClip> LoadClip(std::string name, std::span<const uint8_t> bytes, int rate,
                                    std::string* error = nullptr);
// The same over bytes that can be kept as they are.
std::shared_ptr<AudioClip> LoadClip(std::string name, const SharedBytes& bytes, int rate, std::string* error = nullptr);

}  // namespace sprout::engine
