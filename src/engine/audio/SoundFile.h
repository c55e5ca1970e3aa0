#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace sprout::engine {

// An encoded clip (WAV, Ogg Vorbis, FLAC or MP3) read by libsndfile straight from its bytes, which
// must outlive it. Reads come as float frames in -1..1.
class SoundFile {
 public:
  // None, and why, for an unknown format, a layout we cannot play or a WAV shorter than it claims.
  static std::unique_ptr<SoundFile> Open(std::span<const uint8_t> bytes, std::string* error);
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  int Channels() const;
  int Rate() const;
  // The length the file states, when it is one the reading can be held to.
  std::optional<int64_t> StatedFrames() const;

  // Up to `frames` frames into `out`; 0 at the end or on damage.
  size_t Read(float* out, size_t frames);
  bool Seek(int64_t frame);
  // After reading `framesRead` frames up to the end: why the data stopped early, or empty.
  std::string EndError(int64_t framesRead) const;

 private:
  struct Impl;
  explicit SoundFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sprout::engine
