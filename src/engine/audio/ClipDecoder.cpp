#include "engine/audio/ClipDecoder.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace sprout::engine {

namespace {

// libsndfile reads the clip straight from memory.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t at = 0;

  static SF_VIRTUAL_IO Io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* self) -> sf_count_t { return sf_count_t(static_cast<MemoryFile*>(self)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
      auto* f = static_cast<MemoryFile*>(self);
      sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? sf_count_t(f->bytes.size()) : 0;
      f->at = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(f->bytes.size()));
      return f->at;
    };
    io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
      auto* f = static_cast<MemoryFile*>(self);
      sf_count_t n = std::clamp<sf_count_t>(count, 0, sf_count_t(f->bytes.size()) - f->at);
      std::memcpy(out, f->bytes.data() + f->at, size_t(n));
      f->at += n;
      return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* self) -> sf_count_t { return static_cast<MemoryFile*>(self)->at; };
    return io;
  }
};

std::optional<PcmSound> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// libsndfile quietly shortens a WAV whose chunks claim more bytes than the file has; the RIFF
// size says how long it was meant to be (0 and all ones mean a writer that never knew).
bool RiffClaimsMore(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  uint32_t claimed = Le32(bytes.data() + 4);
  return claimed != 0 && claimed != 0xFFFFFFFFu && claimed > bytes.size() - 8;
}

bool IsMpeg(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG; }

// The first two channels of every frame.
std::vector<float> KeepTwoChannels(std::vector<float> samples, int channels) {
  if (channels <= 2) return samples;
  size_t frames = samples.size() / size_t(channels);
  for (size_t f = 0; f < frames; ++f) {
    samples[2 * f] = samples[f * channels];
    samples[2 * f + 1] = samples[f * channels + 1];
  }
  samples.resize(frames * 2);
  return samples;
}

std::optional<std::vector<float>> Resample(const std::vector<float>& source, int channels, int from, int to,
                                           std::string* error) {
  size_t inFrames = source.size() / size_t(channels);
  double ratio = double(to) / double(from);
  size_t outFrames = size_t(double(inFrames) * ratio) + 16;
  std::vector<float> target(outFrames * size_t(channels));
  SRC_DATA data{};
  data.data_in = source.data();
  data.input_frames = long(inFrames);
  data.data_out = target.data();
  data.output_frames = long(outFrames);
  data.src_ratio = ratio;
  if (int code = src_simple(&data, SRC_SINC_FASTEST, channels); code != 0) {
    if (error) *error = std::string("resampling failed: ") + src_strerror(code);
    return std::nullopt;
  }
  target.resize(size_t(data.output_frames_gen) * size_t(channels));
  return target;
}

}  // namespace

std::optional<PcmSound> DecodeClip(std::span<const uint8_t> bytes, int rate, std::string* error) {
  if (bytes.empty()) return Fail(error, "empty audio file");
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io = MemoryFile::Io();
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sound(sf_open_virtual(&io, SFM_READ, &info, &file), sf_close);
  if (!sound)
    return Fail(error, std::string("not a WAV, Ogg Vorbis, FLAC or MP3 file we can read (") + sf_strerror(nullptr) + ")");
  if (info.channels < 1 || info.channels > 32 || info.samplerate < 1000 || info.samplerate > 384000)
    return Fail(error, "unsupported audio layout: " + std::to_string(info.channels) + " channels at " +
                           std::to_string(info.samplerate) + " Hz");
  if (RiffClaimsMore(bytes)) return Fail(error, "truncated WAV file");

  const sf_count_t maxFrames = kMaxClipSamples / info.channels;
  const std::string tooLong = "audio clip longer than fifteen minutes of 48 kHz stereo";
  // Ogg streams that cannot be measured report the largest count.
  const bool lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX / 2;
  if (lengthKnown && info.frames > maxFrames) return Fail(error, tooLong);

  // Read as floats in -1..1 whatever the file holds: libsndfile's own float-to-integer scaling
  // follows a file's peak, which would make quiet Vorbis clips loud.
  std::vector<float> samples;
  // Room for what the header claims, but never more than the bytes could plausibly hold.
  if (lengthKnown) samples.reserve(std::min(size_t(info.frames) * size_t(info.channels), bytes.size() * 16));
  std::vector<float> block(size_t(4096) * size_t(info.channels));
  sf_count_t frames = 0;
  while (true) {
    sf_count_t got = sf_readf_float(sound.get(), block.data(), 4096);
    if (got <= 0) break;
    frames += got;
    if (frames > maxFrames) return Fail(error, tooLong);
    samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
  }
  if (int code = sf_error(sound.get()); code != SF_ERR_NO_ERROR)
    return Fail(error, std::string("corrupt audio data: ") + sf_error_number(code));
  if (frames == 0) return Fail(error, "audio file without samples");
  // MP3 lengths are estimates; the other formats state theirs exactly.
  sf_count_t tolerance = IsMpeg(info.format) ? std::max<sf_count_t>(2304, info.frames / 100) : 0;
  if (lengthKnown && frames + tolerance < info.frames)
    return Fail(error, "truncated audio file: " + std::to_string(frames) + " of " + std::to_string(info.frames) +
                           " sample frames");

  PcmSound pcm;
  pcm.channels = std::min(info.channels, 2);
  pcm.frequency = info.samplerate;
  samples = KeepTwoChannels(std::move(samples), info.channels);
  if (rate > 0 && rate != pcm.frequency) {
    auto resampled = Resample(samples, pcm.channels, pcm.frequency, rate, error);
    if (!resampled) return std::nullopt;
    samples = std::move(*resampled);
    pcm.frequency = rate;
  }
  pcm.samples.resize(samples.size());
  // Clips to full scale on the way.
  src_float_to_short_array(samples.data(), pcm.samples.data(), int(samples.size()));
  return pcm;
}

}  // namespace sprout::engine
