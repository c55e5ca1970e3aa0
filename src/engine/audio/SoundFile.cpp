/*
 * Wraps libsndfile so that it reads from a span of memory through callbacks instead of from a file
 * on disk. Open rejects what cannot be played before a reader exists, so the other methods can
 * rely on an open handle and a sane channel count and rate. Read reports the end and damage alike
 * as 0, and EndError afterwards works out which it was from the library's error state and the
 * count of frames read.
 */
#include "engine/audio/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace sprout::engine {

namespace {

// libsndfile reads the clip straight from memory.
struct MemoryFile {
  // Not owned; the caller keeps the bytes alive.
  std::span<const uint8_t> bytes;
  sf_count_t at = 0;

  static SF_VIRTUAL_IO Io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* self) -> sf_count_t { return sf_count_t(static_cast<MemoryFile*>(self)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
      auto* f = static_cast<MemoryFile*>(self);
      sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? sf_count_t(f->bytes.size()) : 0;
      // Kept within the data, so the read below never computes a negative remainder. In a 100-byte
      // file, -10 from the end gives 90.
      f->at = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(f->bytes.size()));
      return f->at;
    };
    io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
      auto* f = static_cast<MemoryFile*>(self);
      // At the end of the data this is 0, which libsndfile takes as end of file.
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

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// libsndfile quietly shortens a WAV whose chunks claim more bytes than the file has; the RIFF
// size says how long it was meant to be (0 and all ones mean a writer that never knew).
bool RiffClaimsMore(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  uint32_t claimed = Le32(bytes.data() + 4);
  // The RIFF size leaves out the first 8 bytes, so a complete 1000-byte file claims 992, and 993
  // or more means bytes are lacking.
  return claimed != 0 && claimed != 0xFFFFFFFFu && claimed > bytes.size() - 8;
}

std::unique_ptr<SoundFile> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return nullptr;
}

}  // namespace

// Lives on the heap because libsndfile keeps a pointer to `file`, which must not move while the
// sound is open. The destructor closes the handle before the members go away.
struct SoundFile::Impl {
  MemoryFile file;
  SF_INFO info{};
  SNDFILE* sound = nullptr;
  ~Impl() {
    if (sound) sf_close(sound);
  }
};

SoundFile::SoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SoundFile::~SoundFile() = default;

std::unique_ptr<SoundFile> SoundFile::Open(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.empty()) return Fail(error, "empty audio file");
  auto impl = std::make_unique<Impl>();
  impl->file.bytes = bytes;
  SF_VIRTUAL_IO io = MemoryFile::Io();
  impl->sound = sf_open_virtual(&io, SFM_READ, &impl->info, &impl->file);
  // With a null handle, sf_strerror describes the last failed open.
  if (!impl->sound)
    return Fail(error,
                std::string("not a WAV, Ogg Vorbis, FLAC or MP3 file we can read (") + sf_strerror(nullptr) + ")");
  const SF_INFO& info = impl->info;
  // Callers divide by the channel count and the rate, so neither may be zero.
  if (info.channels < 1 || info.channels > 32 || info.samplerate < 1000 || info.samplerate > 384000)
    return Fail(error, "unsupported audio layout: " + std::to_string(info.channels) + " channels at " +
                           std::to_string(info.samplerate) + " Hz");
  if (RiffClaimsMore(bytes)) return Fail(error, "truncated WAV file");
  // The constructor is private, out of reach of std::make_unique.
  return std::unique_ptr<SoundFile>(new SoundFile(std::move(impl)));
}

int SoundFile::Channels() const { return impl_->info.channels; }

int SoundFile::Rate() const { return impl_->info.samplerate; }

std::optional<int64_t> SoundFile::StatedFrames() const {
  // Ogg streams that cannot be measured report the largest count.
  sf_count_t frames = impl_->info.frames;
  if (frames < 0 || frames >= SF_COUNT_MAX / 2) return std::nullopt;
  return int64_t(frames);
}

size_t SoundFile::Read(float* out, size_t frames) {
  sf_count_t got = sf_readf_float(impl_->sound, out, sf_count_t(frames));
  // Zero or less becomes 0, so a negative count cannot turn into a huge size_t.
  return got > 0 ? size_t(got) : 0;
}

// sf_seek returns the new position, or -1 on failure, so only an exact match counts.
bool SoundFile::Seek(int64_t frame) { return sf_seek(impl_->sound, sf_count_t(frame), SEEK_SET) == frame; }

std::string SoundFile::EndError(int64_t framesRead) const {
  // A decoding error comes first, as it explains a short count better than the checks below.
  if (int code = sf_error(impl_->sound); code != SF_ERR_NO_ERROR)
    return std::string("corrupt audio data: ") + sf_error_number(code);
  if (framesRead == 0) return "audio file without samples";
  std::optional<int64_t> stated = StatedFrames();
  // MP3 lengths are estimates; the other formats state theirs exactly.
  bool mpeg = (impl_->info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  // An MP3 stating 1,000,000 frames may fall 10,000 short, one stating 100,000 may fall 2304
  // short; for other formats a single lacking frame counts as truncation.
  int64_t tolerance = mpeg && stated ? std::max<int64_t>(2304, *stated / 100) : 0;
  if (stated && framesRead + tolerance < *stated)
    return "truncated audio file: " + std::to_string(framesRead) + " of " + std::to_string(*stated) + " sample frames";
  return {};
}

}  // namespace sprout::engine
