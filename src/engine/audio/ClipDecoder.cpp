#include "engine/audio/ClipDecoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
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

// Turns blocks of decoded float frames into the clip's 16-bit samples: the first two channels
// only, resampled on the way when the rates differ. Blocks stream through, so a long clip never
// holds a second, float copy of itself.
class PcmCollector {
 public:
  PcmCollector(int fileChannels, int from, int to) : fileChannels_(fileChannels), channels_(std::min(fileChannels, 2)) {
    if (to > 0 && to != from) {
      soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
      // Without dither the same file always gives the same clip.
      io.flags |= SOXR_NO_DITHER;
      soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
      soxr_error_t failure = nullptr;
      resampler_ = soxr_create(from, to, unsigned(channels_), &failure, &io, &quality, nullptr);
      if (failure) error_ = std::string("resampling failed: ") + failure;
      ratio_ = double(to) / from;
    }
  }
  ~PcmCollector() {
    if (resampler_) soxr_delete(resampler_);
  }
  PcmCollector(const PcmCollector&) = delete;
  PcmCollector& operator=(const PcmCollector&) = delete;

  void Reserve(size_t frames) { samples_.reserve(size_t(double(frames) * ratio_ + 64) * size_t(channels_)); }

  void Add(const float* block, size_t frames) {
    if (fileChannels_ > 2) {
      narrowed_.resize(frames * 2);
      for (size_t f = 0; f < frames; ++f) {
        narrowed_[2 * f] = block[f * size_t(fileChannels_)];
        narrowed_[2 * f + 1] = block[f * size_t(fileChannels_) + 1];
      }
      block = narrowed_.data();
    }
    if (!resampler_) {
      size_t at = samples_.size();
      samples_.resize(at + frames * size_t(channels_));
      for (size_t i = 0; i < frames * size_t(channels_); ++i)
        samples_[at + i] = int16_t(std::lrint(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
      return;
    }
    Resample(block, frames);
  }

  // None, and why, when resampling failed.
  std::optional<std::vector<int16_t>> Finish(std::string* error) {
    if (resampler_ && error_.empty()) Resample(nullptr, 0);
    if (!error_.empty()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    return std::move(samples_);
  }

 private:
  // A null block drains what the resampler still holds.
  void Resample(const float* block, size_t frames) {
    while (error_.empty()) {
      size_t room = size_t(double(frames) * ratio_) + 256;
      size_t at = samples_.size();
      samples_.resize(at + room * size_t(channels_));
      size_t used = 0, produced = 0;
      soxr_error_t failure =
          soxr_process(resampler_, block, frames, &used, samples_.data() + at, room, &produced);
      samples_.resize(at + produced * size_t(channels_));
      if (failure) error_ = std::string("resampling failed: ") + failure;
      if (block) {
        block += used * size_t(channels_);
        frames -= used;
        if (frames == 0) return;
      } else if (produced == 0) {
        return;
      }
    }
  }

  int fileChannels_;
  int channels_;
  soxr_t resampler_ = nullptr;
  double ratio_ = 1.0;
  std::vector<float> narrowed_;
  std::vector<int16_t> samples_;
  std::string error_;
};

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
  PcmCollector collector(info.channels, info.samplerate, rate);
  // Room for what the header claims, but never more than the bytes could plausibly hold.
  if (lengthKnown) collector.Reserve(std::min(size_t(info.frames), bytes.size() * 32));
  std::vector<float> block(size_t(4096) * size_t(info.channels));
  sf_count_t frames = 0;
  while (true) {
    sf_count_t got = sf_readf_float(sound.get(), block.data(), 4096);
    if (got <= 0) break;
    frames += got;
    if (frames > maxFrames) return Fail(error, tooLong);
    collector.Add(block.data(), size_t(got));
  }
  if (int code = sf_error(sound.get()); code != SF_ERR_NO_ERROR)
    return Fail(error, std::string("corrupt audio data: ") + sf_error_number(code));
  if (frames == 0) return Fail(error, "audio file without samples");
  // MP3 lengths are estimates; the other formats state theirs exactly.
  sf_count_t tolerance = IsMpeg(info.format) ? std::max<sf_count_t>(2304, info.frames / 100) : 0;
  if (lengthKnown && frames + tolerance < info.frames)
    return Fail(error, "truncated audio file: " + std::to_string(frames) + " of " + std::to_string(info.frames) +
                           " sample frames");

  auto samples = collector.Finish(error);
  if (!samples) return std::nullopt;
  PcmSound pcm;
  pcm.channels = std::min(info.channels, 2);
  pcm.frequency = rate > 0 ? rate : info.samplerate;
  pcm.samples = std::move(*samples);
  return pcm;
}

}  // namespace sprout::engine
