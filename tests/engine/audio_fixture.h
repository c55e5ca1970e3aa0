#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioOutput.h"

namespace sprout::engine::testing {

// Interleaved float frames: a sine of `hz` at `amplitude` on every channel.
inline std::vector<float> Tone(double seconds, int rate, int channels = 2, double hz = 440, float amplitude = 0.5f) {
  size_t frames = size_t(std::llround(seconds * rate));
  std::vector<float> out(frames * size_t(channels));
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      out[f * size_t(channels) + size_t(c)] = amplitude * float(std::sin(2 * M_PI * hz * double(f) / rate));
  return out;
}

// The frames encoded by libsndfile in `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...), in memory.
inline std::vector<uint8_t> Encode(int format, int rate, int channels, const std::vector<float>& frames) {
  struct Sink {
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
  } sink;
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* s) -> sf_count_t { return sf_count_t(static_cast<Sink*>(s)->bytes.size()); };
  io.seek = [](sf_count_t offset, int whence, void* s) -> sf_count_t {
    auto* k = static_cast<Sink*>(s);
    k->at = (whence == SEEK_CUR ? k->at : whence == SEEK_END ? sf_count_t(k->bytes.size()) : 0) + offset;
    return k->at;
  };
  io.read = [](void* out, sf_count_t count, void* s) -> sf_count_t {
    auto* k = static_cast<Sink*>(s);
    sf_count_t n = std::clamp<sf_count_t>(sf_count_t(k->bytes.size()) - k->at, 0, count);
    std::memcpy(out, k->bytes.data() + k->at, size_t(n));
    k->at += n;
    return n;
  };
  io.write = [](const void* data, sf_count_t count, void* s) -> sf_count_t {
    auto* k = static_cast<Sink*>(s);
    if (size_t(k->at + count) > k->bytes.size()) k->bytes.resize(size_t(k->at + count));
    std::memcpy(k->bytes.data() + k->at, data, size_t(count));
    k->at += count;
    return count;
  };
  io.tell = [](void* s) -> sf_count_t { return static_cast<Sink*>(s)->at; };
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) return {};
  sf_writef_float(file, frames.data(), sf_count_t(frames.size() / size_t(channels)));
  sf_close(file);
  return sink.bytes;
}

inline std::vector<uint8_t> EncodeWav(int rate, int channels, const std::vector<float>& frames) {
  return Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, frames);
}

// A clip of constant level, made in code at the given rate.
inline std::shared_ptr<AudioClip> LevelClip(double seconds, float level, int rate, int channels = 2) {
  PcmSound sound{channels, rate, {}};
  sound.samples.assign(size_t(std::llround(seconds * rate)) * size_t(channels), int16_t(std::lround(level * 32767)));
  return std::make_shared<AudioClip>("level", std::move(sound));
}

// Keeps every frame the mixer writes.
struct CapturedOutput : AudioOutput {
  std::vector<float> samples;  // interleaved stereo
  void Write(const float* frames, size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
  size_t Frames() const { return samples.size() / 2; }
  // Index of the first and one past the last frame whose left sample is audible; {0, 0} when silent.
  std::pair<size_t, size_t> AudibleSpan(float threshold = 1e-4f) const {
    size_t first = Frames(), last = 0;
    for (size_t f = 0; f < Frames(); ++f)
      if (std::fabs(samples[2 * f]) > threshold) {
        first = std::min(first, f);
        last = f + 1;
      }
    return first < last ? std::pair{first, last} : std::pair<size_t, size_t>{0, 0};
  }
};

// Root mean square of the left channel over frames [from, to).
inline double Rms(const std::vector<float>& stereo, size_t from, size_t to) {
  double sum = 0;
  for (size_t f = from; f < to; ++f) sum += double(stereo[2 * f]) * stereo[2 * f];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace sprout::engine::testing
